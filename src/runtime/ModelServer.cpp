#include "runtime/ModelServer.h"

#include "platform/HttpClient.h"
#include "platform/ProcessInfo.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ProcessLaunchError.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <chrono>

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
    }
    return {};
}

constexpr auto pollInterval = std::chrono::milliseconds(300);
constexpr int stoppedProgramWaitMs = 3000;

// Lets a process object outlive its owner: deleting a running QProcess would kill the child
// and block until it exits, while a stop must not wait.
void release(QProcess* process)
{
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

} // namespace

ModelServer::RuntimeError::RuntimeError(Kind kind)
    : UserFacingError(runtimeErrorText(kind)), kind_(kind)
{}

ModelServer::ModelServer(int port, QString modelPath, QStringList extraArgs, QObject* parent)
    : QObject(parent), port_(port), modelPath_(std::move(modelPath)),
      extraArgs_(std::move(extraArgs))
{}

ModelServer::~ModelServer()
{
    if (process_)
        release(process_);
}

bool ModelServer::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

QCoro::Task<void> ModelServer::start(double timeoutSeconds)
{
    if (isRunning())
        co_return;
    if (!QFileInfo::exists(modelPath_))
        throw RuntimeError(RuntimeError::Kind::modelMissing);
    // Whatever still listens on the port is not ours (killAnyProcessListening stops ours), and
    // a server that shares the port with it would answer only some requests.
    if (ProcessInfo::portHasListener(port_))
        throw RuntimeError(RuntimeError::Kind::portInUse);

    auto* launched = new QProcess();
    launched->setProgram(BundledRuntime::programPath(QStringLiteral("llama-server")));
    launched->setArguments(QStringList{QStringLiteral("-m"), modelPath_, QStringLiteral("--port"),
                                       QString::number(port_), QStringLiteral("-ngl"),
                                       QStringLiteral("99")} +
                           extraArgs_);
    launched->setStandardOutputFile(QProcess::nullDevice());
    launched->setStandardErrorFile(QProcess::nullDevice());
    launched->start();
    if (!launched->waitForStarted(-1)) {
        const QString reason = launched->errorString();
        delete launched;
        throw ProcessLaunchError(reason);
    }
    if (process_)
        release(process_);
    process_ = launched;
    const qint64 pid = launched->processId();

    QPointer<ModelServer> self(this);
    QPointer<QProcess> child(launched);
    const QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
    for (;;) {
        // terminate() (a stop) or the owner's destruction took the process away meanwhile.
        if (!self || !child || process_ != launched)
            throw Cancelled();
        if (deadline.hasExpired()) {
            terminate();
            throw RuntimeError(RuntimeError::Kind::serverNeverBecameReady);
        }
        if (launched->state() == QProcess::NotRunning) {
            // A llama-server that exits during start-up failed to bind its port.
            forgetProcess();
            throw RuntimeError(RuntimeError::Kind::portInUse);
        }
        // Only our own process counts as ready: a stale listener on the port could answer too.
        if (co_await healthCheck()) {
            if (!self || process_ != launched)
                throw Cancelled();
            if (ProcessInfo::listensOn(pid, port_))
                co_return;
        }
        if (!self)
            throw Cancelled();
        co_await QCoro::sleepFor(pollInterval);
    }
}

QCoro::Task<bool> ModelServer::healthCheck()
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/health").arg(port_));
    if (!url.isValid())
        co_return false;
    QNetworkReply* reply = HttpClient::shared().get(QNetworkRequest(url));
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status == 200;
}

void ModelServer::terminate()
{
    if (process_ && process_->state() != QProcess::NotRunning)
        ::kill(pid_t(process_->processId()), SIGTERM);
    forgetProcess();
}

void ModelServer::forgetProcess()
{
    if (process_)
        release(process_);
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

void ModelServer::killAnyProcessListening(int port)
{
    QProcess lsof;
    lsof.setProgram(QStringLiteral("/usr/bin/lsof"));
    lsof.setArguments({QStringLiteral("-ti"), QStringLiteral("tcp:%1").arg(port),
                       QStringLiteral("-sTCP:LISTEN")});
    lsof.setStandardErrorFile(QProcess::nullDevice());
    lsof.start();
    if (!lsof.waitForStarted(-1))
        return;
    lsof.waitForFinished(-1);
    const QByteArray output = lsof.readAllStandardOutput();

    // Only programs from our own auxiliary-program directory are ours to stop; anything else
    // on the port (the user's own server, say) is left alone.
    const QString bin =
        QFileInfo(BundledRuntime::resourcesDir() + QStringLiteral("/bin")).canonicalFilePath();
    if (bin.isEmpty())
        return;
    std::vector<qint64> signalled;
    for (qint64 pid : parseProcessIds(output)) {
        if (ProcessInfo::executablePath(pid).startsWith(bin + QLatin1Char('/'))) {
            ::kill(pid_t(pid), SIGTERM);
            signalled.push_back(pid);
        }
    }
    // Wait until they are gone, so that the next start binds the port itself instead of
    // finding the old server still answering.
    QDeadlineTimer deadline(stoppedProgramWaitMs);
    for (qint64 pid : signalled) {
        while (ProcessInfo::isAlive(pid) && !deadline.hasExpired())
            QThread::msleep(20);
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
