#pragma once

#include "platform/UserFacingError.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <stop_token>
#include <vector>

class QProcess;

namespace quillmere {

// One local llama-server process serving one model file over HTTP on a loopback port.
// Releasing a ModelServer does not stop its process; stopping is always explicit.
class ModelServer final : public QObject
{
    Q_OBJECT
public:
    class RuntimeError : public UserFacingError
    {
    public:
        enum class Kind { serverNeverBecameReady, modelMissing, portInUse, stoppedAtStart };
        explicit RuntimeError(Kind kind);
        // A server that ended before it answered while nothing else held its port: the program,
        // how it ended and the last line it wrote to its error output (may be empty).
        static RuntimeError stoppedAtStart(const QString& program, int exitCode, bool crashed,
                                           const QString& lastErrorLine);
        Kind kind() const { return kind_; }

    private:
        RuntimeError(Kind kind, QString message);
        Kind kind_;
    };

    // A start given up because the server was terminated (or destroyed) while it was starting.
    class Cancelled : public std::exception
    {
    public:
        const char* what() const noexcept override
        {
            return "The model server start was cancelled.";
        }
    };

    static constexpr int answerBasePort = 8190;
    static constexpr int embeddingBasePort = 8191;
    static constexpr int liveWhisperBasePort = 8192;
    static constexpr int rerankBasePort = 8193;

    ModelServer(int port, QString modelPath, QStringList extraArgs, QObject* parent = nullptr);
    ~ModelServer() override;

    int port() const { return port_; }
    const QString& modelPath() const { return modelPath_; }
    const QStringList& extraArgs() const { return extraArgs_; }
    // The running (or last launched) llama-server; null until the first launch and after a stop.
    QProcess* process() const { return process_; }
    bool isRunning() const;

    // Returns once the llama-server this call launched answers GET /health with 200; the
    // launch and every health check are awaited, and no check outlasts the deadline.
    // Throws RuntimeError, ProcessLaunchError or Cancelled (also at once when `stop` is
    // requested meanwhile: what it launched is then sent SIGTERM).
    QCoro::Task<void> start(double timeoutSeconds, std::stop_token stop = {});

    // Sends the process SIGTERM and forgets it, without waiting for it to exit.
    void terminate();

    // Stops this app's own auxiliary programs that listen on `port` and waits (a few seconds at
    // most) until they are gone. Any other program on the port is left alone; a start on that
    // port then fails with portInUse. Awaits lsof and the exits without blocking the thread;
    // a stop requested meanwhile ends the wait at once.
    static QCoro::Task<void> killAnyProcessListening(int port, std::stop_token stop = {});

    // The process ids in lsof's "-t" output: one per line, blanks around them allowed.
    static std::vector<qint64> parseProcessIds(const QByteArray& lsofOutput);

    // The last non-blank line of a program's error output, without colour codes, shortened to
    // what a message can hold; empty when there is none.
    static QString lastErrorLine(const QByteArray& errorOutput);

    // The per-user port of a role: blocks of 20 ports for up to 40 users of one machine.
    static int portFor(int basePort, quint32 uid);
    static int portFor(int basePort);

    static QStringList embeddingArgs();
    static QStringList rerankArgs();

    // Tests steer the clock that the start's deadline is measured on (default: the steady clock).
    using Clock = std::chrono::steady_clock;
    void setClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

private:
    QCoro::Task<bool> healthCheck(std::chrono::milliseconds timeLimit, std::stop_token stop);
    void forgetProcess();

    QProcess* process_ = nullptr;
    // The process of a start that is still being launched; a terminate() ends it too.
    QPointer<QProcess> launching_;
    std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
    int port_;
    QString modelPath_;
    QStringList extraArgs_;
};

} // namespace quillmere
