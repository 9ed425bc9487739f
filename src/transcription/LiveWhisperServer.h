#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillmere {

// The local whisper-server that transcribes live chunks. It is started when a recording starts
// and stopped when it ends; it is not in the auxiliary-process registry, so halting post-call
// work never takes live transcription down with it.
class LiveWhisperServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int basePort = 8192;

    // `port` defaults to this user's port; tests pass a free one.
    explicit LiveWhisperServer(std::function<QString()> modelPathProvider,
                               int port = LiveWhisperServer::port(), QObject* parent = nullptr);
    ~LiveWhisperServer() override;

    // This user's port: 8192 + ((uid - 501) mod 40) x 20, or 8192 below uid 501.
    static int port();
    static int portFor(quint32 uid);

    // Launches the server unless one is kept (even one that has exited) or being launched;
    // returns at once. Freeing the port, the launch and the health checks are awaited.
    void start();
    // Asks the server to terminate and forgets it; the next start() launches a fresh one.
    void stop();

    // Resolves to true once the server this object launched answers its health check; none
    // before the first start and after a stop. A stop (or the end of this object) resolves a
    // readiness still pending to false.
    std::optional<QFuture<bool>> ready() const { return ready_; }
    // False for an English-only model (".en.bin").
    bool multilingual() const { return multilingual_; }
    QProcess* process() const { return process_; }
    int serverPort() const { return port_; }

private:
    QCoro::Task<> launch(QString model, quint64 attempt, std::shared_ptr<QPromise<bool>> promise,
                         std::stop_token stop);

    std::function<QString()> modelPathProvider_;
    int port_;
    QPointer<QProcess> process_;
    // Counts starts and stops, so a launch still in progress knows when it was called off.
    quint64 attempt_ = 0;
    bool launching_ = false;
    std::optional<QFuture<bool>> ready_;
    // The current start's side of ready(); settled false by a stop if nothing settled it first.
    std::shared_ptr<QPromise<bool>> readiness_;
    bool multilingual_ = false;
    // Lets a stop end the current start's waits at once: for the port, the launch, the health.
    std::stop_source stopStart_;
    QNetworkAccessManager network_;
};

} // namespace quillmere
