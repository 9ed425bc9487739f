#include "runtime/ModelServer.h"

#include "platform/HttpClient.h"
#include "platform/ProcessInfo.h"
#include "platform/ProcessWait.h"
#include "platform/StoppableSleep.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ProcessLaunchError.h"

#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <ranges>

#include <signal.h>
#include <unistd.h>

namespace quillmere {

namespace {

QString runtimeErrorText(ModelServer::RuntimeError::Kind kind)
{
    switch (kind) {
    case ModelServer::RuntimeError::Kind::serverNeverBecameReady:
        return QStringLiteral("Quillmere's AI model didn't start in time. Try again in a moment; "
                              "if it keeps happening, quit and reopen Quillmere.");
    case ModelServer::RuntimeError::Kind::modelMissing:
        return QStringLiteral("Quillmere's AI models are still downloading. This works as soon "
                              "as the download is done.");
    case ModelServer::RuntimeError::Kind::portInUse:
        return QStringLiteral("Quillmere couldn't start its AI model because another program is "
                              "using its connection. Quit and reopen Quillmere.");
    case ModelServer::RuntimeError::Kind::stoppedAtStart:
        return QStringLiteral("llama-server stopped at start.");
    }
    return {};
}

using namespace std::chrono_literals;

constexpr auto pollInterval = 300ms;
// How long the program may take to be launched, before its start-up time counts.
constexpr auto launchTimeLimit = 30s;
constexpr auto lsofTimeLimit = 10s;
constexpr int stoppedProgramWaitMs = 3000;
constexpr auto stoppedProgramPoll = 20ms;
// Enough of a server's error output to hold its last line; read all the time, so that a chatty
// server never stalls on a full pipe.
constexpr qsizetype errorTailBytes = 8192;
constexpr qsizetype errorLineChars = 300;

} // namespace

ModelServer::RuntimeError::RuntimeError(Kind kind)
    : UserFacingError(runtimeErrorText(kind)), kind_(kind)
{}

ModelServer::RuntimeError::RuntimeError(Kind kind, QString message)
    : UserFacingError(std::move(message)), kind_(kind)
{}

ModelServer::RuntimeError ModelServer::RuntimeError::stoppedAtStart(const QString& program,
                                                                    int exitCode, bool crashed,
                                                                    const QString& lastErrorLine)
{
    QString text = crashed ? QStringLiteral("%1 stopped at start (signal %2)")
                           : QStringLiteral("%1 stopped at start (exit code %2)");
    text = text.arg(program).arg(exitCode);
    QString line = lastErrorLine.trimmed();
    while (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    if (!line.isEmpty())
        text += QStringLiteral(": ") + line;
    return RuntimeError(Kind::stoppedAtStart, text + QLatin1Char('.'));
}

ModelServer::ModelServer(int port, QString modelPath, QStringList extraArgs, QObject* parent)
    : QObject(parent), port_(port), modelPath_(std::move(modelPath)),
      extraArgs_(std::move(extraArgs))
{}

ModelServer::~ModelServer()
{
    if (launching_)
        ProcessWait::deleteWhenStopped(launching_);
    if (process_)
        ProcessWait::deleteWhenStopped(process_);
}

bool ModelServer::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

QCoro::Task<void> ModelServer::start(double timeoutSeconds, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    if (isRunning())
        co_return;
    if (!QFileInfo::exists(modelPath_))
        throw RuntimeError(RuntimeError::Kind::modelMissing);
    // Whatever still listens on the port is not ours (killAnyProcessListening stops ours), and
    // a server that shares the port with it would answer only some requests.
    if (ProcessInfo::portHasListener(port_))
        throw RuntimeError(RuntimeError::Kind::portInUse);

    auto* launched = new QProcess();
    const QString program = BundledRuntime::programPath(QStringLiteral("llama-server"));
    launched->setProgram(program);
    launched->setArguments(QStringList{QStringLiteral("-m"), modelPath_, QStringLiteral("--port"),
                                       QString::number(port_), QStringLiteral("-ngl"),
                                       QStringLiteral("99")} +
                           extraArgs_);
    launched->setStandardOutputFile(QProcess::nullDevice());
    // The error output is kept only to tell why a server ended at start.
    auto errorTail = std::make_shared<QByteArray>();
    connect(launched, &QProcess::readyReadStandardError, launched, [launched, errorTail] {
        errorTail->append(launched->readAllStandardError());
        if (errorTail->size() > errorTailBytes)
            errorTail->remove(0, errorTail->size() - errorTailBytes);
    });
    if (launching_)
        ProcessWait::deleteWhenStopped(launching_);
    launching_ = launched;
    launched->start();
    QPointer<ModelServer> self(this);
    QPointer<QProcess> child(launched);
    QCoro::Task<bool> launching = ProcessWait::started(launched, launchTimeLimit, stop);
    const bool running = co_await std::move(launching);
    // terminate() (a stop) or the owner's destruction took the launch away meanwhile.
    if (!self || !child || launching_ != launched) {
        if (child && child->state() != QProcess::NotRunning)
            ::kill(pid_t(child->processId()), SIGTERM);
        throw Cancelled();
    }
    if (stop.stop_requested()) {
        terminate();
        throw Cancelled();
    }
    launching_ = nullptr;
    if (!running) {
        const QString reason = launched->errorString();
        if (launched->state() != QProcess::NotRunning)
            ::kill(pid_t(launched->processId()), SIGKILL);
        ProcessWait::deleteWhenStopped(launched);
        throw ProcessLaunchError::forProgram(program, reason);
    }
    if (process_)
        ProcessWait::deleteWhenStopped(process_);
    process_ = launched;
    const qint64 pid = launched->processId();

    const auto deadline =
        clock_() + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
    // Taken away by terminate() or the owner's end, or stopped by the caller: then it ends.
    const auto cancelled = [&] {
        if (!self || !child || process_ != launched)
            return true;
        if (!stop.stop_requested())
            return false;
        terminate();
        return true;
    };
    for (;;) {
        if (cancelled())
            throw Cancelled();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_());
        if (left <= std::chrono::milliseconds(0)) {
            terminate();
            throw RuntimeError(RuntimeError::Kind::serverNeverBecameReady);
        }
        if (launched->state() == QProcess::NotRunning) {
            // Only a port that another program holds is the port's fault; anything else the
            // server says itself, last thing before it ended.
            errorTail->append(launched->readAllStandardError());
            const bool crashed = launched->exitStatus() == QProcess::CrashExit;
            const int exitCode = launched->exitCode();
            forgetProcess();
            if (ProcessInfo::portHasListener(port_))
                throw RuntimeError(RuntimeError::Kind::portInUse);
            throw RuntimeError::stoppedAtStart(QStringLiteral("llama-server"), exitCode, crashed,
                                               lastErrorLine(*errorTail));
        }
        // A listener that accepts but never answers must not hold the start past its deadline.
        QCoro::Task<bool> checking = healthCheck(left, stop);
        const bool healthy = co_await std::move(checking);
        if (cancelled())
            throw Cancelled();
        // Only our own process counts as ready: a stale listener on the port could answer too.
        if (healthy && ProcessInfo::listensOn(pid, port_))
            co_return;
        StoppableSleep pause(pollInterval, stop);
        co_await pause;
    }
}

QCoro::Task<bool> ModelServer::healthCheck(std::chrono::milliseconds timeLimit,
                                           std::stop_token stop)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/health").arg(port_));
    if (!url.isValid())
        co_return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(std::clamp<qint64>(timeLimit.count(), 1, INT_MAX)));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        HttpClient::shared().get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // An aborted reply finishes at once, and the wait with it.
    const std::stop_callback abortOnStop(stop, [guard = QPointer<QNetworkReply>(reply.get())] {
        if (guard)
            guard->abort();
    });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return status == 200;
}

void ModelServer::terminate()
{
    if (launching_) {
        if (launching_->state() != QProcess::NotRunning)
            ::kill(pid_t(launching_->processId()), SIGTERM);
        ProcessWait::deleteWhenStopped(launching_);
        launching_ = nullptr;
    }
    if (process_ && process_->state() != QProcess::NotRunning)
        ::kill(pid_t(process_->processId()), SIGTERM);
    forgetProcess();
}

void ModelServer::forgetProcess()
{
    if (process_)
        ProcessWait::deleteWhenStopped(process_);
    process_ = nullptr;
}

std::vector<qint64> ModelServer::parseProcessIds(const QByteArray& lsofOutput)
{
    std::vector<qint64> pids;
    const QString text = QString::fromUtf8(lsofOutput);
    for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        bool ok = false;
        const int pid = trimmed.toInt(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

QString ModelServer::lastErrorLine(const QByteArray& errorOutput)
{
    static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
    const QList<QByteArray> lines = errorOutput.split('\n');
    for (const QByteArray& line : std::views::reverse(lines)) {
        QString text = QString::fromUtf8(line).remove(colour).simplified();
        if (text.isEmpty())
            continue;
        if (text.size() > errorLineChars)
            text = text.left(errorLineChars - 1) + QChar(0x2026);
        return text;
    }
    return {};
}

QCoro::Task<void> ModelServer::killAnyProcessListening(int port, std::stop_token stop)
{
    // On the heap: a QProcess destroyed while its program runs would block until it exits.
    auto* lsof = new QProcess();
    const auto dispose = qScopeGuard([lsof] { ProcessWait::deleteWhenStopped(lsof); });
    lsof->setProgram(QStringLiteral("/usr/bin/lsof"));
    lsof->setArguments({QStringLiteral("-ti"), QStringLiteral("tcp:%1").arg(port),
                        QStringLiteral("-sTCP:LISTEN")});
    lsof->setStandardErrorFile(QProcess::nullDevice());
    lsof->start();
    // Awaited results are named locals: g++ 12 mishandles an await inside a condition.
    QCoro::Task<bool> starting = ProcessWait::started(lsof, lsofTimeLimit, stop);
    const bool started = co_await std::move(starting);
    if (!started || stop.stop_requested())
        co_return;
    QCoro::Task<bool> finishing = ProcessWait::finished(lsof, lsofTimeLimit, stop);
    const bool finished = co_await std::move(finishing);
    if (stop.stop_requested())
        co_return;
    if (!finished) {
        // A hung lsof leaves the port as it was, as a failed one does.
        lsof->kill();
        co_return;
    }
    const QByteArray output = lsof->readAllStandardOutput();

    // Only programs from our own auxiliary-program directory are ours to stop; anything else
    // on the port (the user's own server, say) is left alone.
    const QString bin =
        QFileInfo(BundledRuntime::resourcesDir() + QStringLiteral("/bin")).canonicalFilePath();
    if (bin.isEmpty())
        co_return;
    std::vector<qint64> signalled;
    for (qint64 pid : parseProcessIds(output)) {
        if (ProcessInfo::executablePath(pid).startsWith(bin + QLatin1Char('/'))) {
            ::kill(pid_t(pid), SIGTERM);
            signalled.push_back(pid);
        }
    }
    // Wait until they are gone, so that the next start binds the port itself instead of
    // finding the old server still answering.
    const QDeadlineTimer deadline(stoppedProgramWaitMs);
    for (qint64 pid : signalled) {
        while (ProcessInfo::isAlive(pid) && !deadline.hasExpired() && !stop.stop_requested()) {
            StoppableSleep pause(stoppedProgramPoll, stop);
            co_await pause;
        }
    }
}

int ModelServer::portFor(int basePort, quint32 uid)
{
    if (uid < 501)
        return basePort;
    return basePort + int((uid - 501) % 40) * 20;
}

int ModelServer::portFor(int basePort)
{
    return portFor(basePort, quint32(::getuid()));
}

QStringList ModelServer::embeddingArgs()
{
    return {QStringLiteral("--embedding"), QStringLiteral("--ubatch-size"), QStringLiteral("2048"),
            QStringLiteral("--batch-size"), QStringLiteral("2048")};
}

QStringList ModelServer::rerankArgs()
{
    return {QStringLiteral("--rerank"), QStringLiteral("-c"),  QStringLiteral("1024"),
            QStringLiteral("-np"),      QStringLiteral("1"),   QStringLiteral("-b"),
            QStringLiteral("1024"),     QStringLiteral("-ub"), QStringLiteral("1024")};
}

} // namespace quillmere
