#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

constexpr char activateRequest[] = "activate";
constexpr char answerLine[] = "ok\n";
// A request is one short line; anything longer is not from Quillmere.
constexpr qint64 longestRequest = 4096;
// A caller that connects and says nothing is dropped after this long.
constexpr auto silentCallerLimit = 5s;
constexpr auto retryPause = 50ms;

QString lockPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("quillmere.lock"));
}

// Tokens are short printable strings; anything else is not passed on.
QByteArray cleanToken(const QByteArray& token)
{
    if (token.size() > 512)
        return {};
    for (const char c : token)
        if (c <= ' ' || c > '~')
            return {};
    return token;
}

} // namespace

SingleInstance::SingleInstance(int lockFd, const QString& dataFolder) : lockFd_(lockFd)
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(dataFolder);
    // Whatever socket is there was left by a run that ended without removing it: this process
    // holds the lock, so no other one listens there.
    if (holdsLock())
        QLocalServer::removeServer(name);
    if (!server_->listen(name))
        qWarning("Quillmere cannot listen on %s (%s): a second start cannot bring this window "
                 "forward.",
                 qUtf8Printable(name), qUtf8Printable(server_->errorString()));
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            QTimer::singleShot(silentCallerLimit, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        }
    });
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so the next holder never meets a live one of ours.
    delete server_;
    server_ = nullptr;
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& dataFolder)
{
    const QByteArray path = QFile::encodeName(lockPath(dataFolder));
    // Close-on-exec: a model server started by this run must not hold the lock after it.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning("Quillmere cannot open %s (%s): it starts without checking for another copy.",
                 path.constData(), std::strerror(errno));
        return std::unique_ptr<SingleInstance>(new SingleInstance(-1, dataFolder));
    }
    // flock() belongs to the open file, so the lock ends with the process, even a killed one.
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return nullptr;
        qWarning("Quillmere cannot lock %s (%s): it starts without checking for another copy.",
                 path.constData(), std::strerror(error));
        return std::unique_ptr<SingleInstance>(new SingleInstance(-1, dataFolder));
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(fd, dataFolder));
}

namespace {

// One request to the holder: true when it answered. False at once when nobody listens, or as
// soon as the holder closes the connection unanswered (it is quitting).
bool askOnce(const QString& name, const QDeadlineTimer& deadline)
{
    const auto remaining = [&] { return int(std::max<qint64>(deadline.remainingTime(), 1)); };
    QByteArray request(activateRequest);
    const QByteArray token = cleanToken(qgetenv("XDG_ACTIVATION_TOKEN"));
    if (!token.isEmpty())
        request += ' ' + token;
    request += '\n';
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(remaining()))
        return false;
    socket.write(request);
    socket.flush();
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(remaining()))
        ;
    return socket.canReadLine() && socket.readLine() == answerLine;
}

} // namespace

bool SingleInstance::activateRunning(const QString& dataFolder, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QString name = serverName(dataFolder);
    while (!askOnce(name, deadline)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryPause.count());
    }
    return true;
}

SingleInstance::Start SingleInstance::claimOrActivate(const QString& dataFolder,
                                                      std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QString name = serverName(dataFolder);
    Start start;
    // The holder may be quitting (an update relaunches the app as the old one ends): once it is
    // gone, this start takes its place.
    while (!(start.holder = claim(dataFolder))) {
        if (askOnce(name, deadline)) {
            start.answered = true;
            break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(retryPause.count());
    }
    return start;
}

QString SingleInstance::serverName(const QString& dataFolder)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QFileInfo folder(dataFolder);
    const QString identity = folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath()
                                                                  : folder.canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(identity), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(QStringLiteral("quillmere-") +
                                  QString::fromLatin1(digest.left(16)));
}

void SingleInstance::answer(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > longestRequest) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray line = socket->readLine(longestRequest).trimmed();
    const qsizetype space = line.indexOf(' ');
    if (line.left(space < 0 ? line.size() : space) != activateRequest) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QByteArray token = space < 0 ? QByteArray() : cleanToken(line.mid(space + 1));
    Q_EMIT activationRequested(QString::fromLatin1(token));
    socket->write(answerLine);
    socket->disconnectFromServer();
}

} // namespace quillmere
