#include "platform/SingleInstance.h"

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
// The answer: "ok", a space and the holder's data folder, percent-encoded so that the line
// carries no space, line break or control character of its own.
constexpr char answerWord[] = "ok ";
// A request is one short line; anything longer is not from Quillmere.
constexpr qint64 longestRequest = 4096;
// An answer holds a path of up to 4096 bytes, each of which may take three when encoded.
constexpr qint64 longestAnswer = 3 * 4096 + 16;
// A caller that connects and says nothing is dropped after this long.
constexpr auto silentCallerLimit = 5s;
constexpr auto retryPause = 50ms;
// How long a start that cannot take the lock waits for a running copy to answer.
constexpr auto unlockedAskLimit = 10s;

// Where the lock and the socket live. Qt hands out a runtime folder only when it is the user's
// own and open to them alone (without XDG_RUNTIME_DIR, one of theirs in the temporary folder);
// failing that, the data folder, which is the user's alone too, guards at least itself.
QString placeFor(const QString& dataFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? dataFolder : runtime;
}

QString lockIn(const QString& place)
{
    return QDir(place).filePath(QStringLiteral("quillmere.lock"));
}

QString socketIn(const QString& place)
{
    return QDir(place).filePath(QStringLiteral("quillmere.socket"));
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

// The data folder named in an answer line, or nothing when the line is not an answer: the
// folder is shown to the user, so it must be a readable absolute path and nothing more.
std::optional<QString> answeredFolder(const QByteArray& line)
{
    if (!line.startsWith(answerWord) || !line.endsWith('\n'))
        return std::nullopt;
    const QByteArray encoded = line.mid(qsizetype(std::strlen(answerWord))).chopped(1);
    for (const char c : encoded)
        if (c <= ' ' || c > '~')
            return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(encoded);
    const QString folder = QString::fromUtf8(path);
    if (folder.toUtf8() != path || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    for (const QChar c : folder)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return std::nullopt;
    return folder;
}

// Opens and locks the lock file: its descriptor, or -1 with the reason in `error`.
int takeLock(const QString& lock, int* error)
{
    const QByteArray path = QFile::encodeName(lock);
    // Close-on-exec: a model server started by this run must not hold the lock after it.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // flock() belongs to the open file, so the lock ends with the process, even a killed one.
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request to the holder: the data folder it names once it answered. Nothing at once when
// nobody listens, or as soon as the holder closes the connection unanswered (it is quitting).
std::optional<QString> askOnce(const QString& name, const QDeadlineTimer& deadline)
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
        return std::nullopt;
    socket.write(request);
    socket.flush();
    while (!socket.canReadLine() && socket.bytesAvailable() <= longestAnswer &&
           socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(remaining()))
        ;
    if (!socket.canReadLine())
        return std::nullopt;
    return answeredFolder(socket.readLine(longestAnswer + 1));
}

} // namespace

SingleInstance::SingleInstance(int lockFd, const QString& dataFolder, const QString& serverName)
    : lockFd_(lockFd)
{
    answerLine_ =
        answerWord + QFileInfo(dataFolder).absoluteFilePath().toUtf8().toPercentEncoding() + '\n';
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket is there was left by a run that ended without removing it: this process
    // holds the lock, or could take none and found nobody answering there.
    QLocalServer::removeServer(serverName);
    if (!server_->listen(serverName))
        qWarning("Quillmere cannot listen on %s (%s): a second start cannot bring this window "
                 "forward.",
                 qUtf8Printable(serverName), qUtf8Printable(server_->errorString()));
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

SingleInstance::Start SingleInstance::attempt(const QString& dataFolder, const QString& lock,
                                              const QString& server,
                                              std::chrono::milliseconds askLimit)
{
    Start start;
    int error = 0;
    const int fd = takeLock(lock, &error);
    if (fd >= 0) {
        start.holder.reset(new SingleInstance(fd, dataFolder, server));
        return start;
    }
    if (error == EWOULDBLOCK)
        return start;
    // Without the lock only the socket can tell whether a copy runs.
    if (const std::optional<QString> running = askOnce(server, QDeadlineTimer(askLimit))) {
        start.answered = true;
        start.runningDataFolder = *running;
        return start;
    }
    qWarning("Quillmere cannot lock %s (%s) and no running copy answers: it starts without "
             "checking for another copy.",
             qUtf8Printable(lock), std::strerror(error));
    start.holder.reset(new SingleInstance(-1, dataFolder, server));
    return start;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& dataFolder)
{
    const QString place = placeFor(dataFolder);
    return attempt(dataFolder, lockIn(place), socketIn(place), unlockedAskLimit).holder;
}

std::optional<QString> SingleInstance::activateRunning(const QString& dataFolder,
                                                       std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QString name = serverName(dataFolder);
    for (;;) {
        if (std::optional<QString> running = askOnce(name, deadline))
            return running;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(retryPause.count());
    }
}

SingleInstance::Start SingleInstance::claimOrActivate(const QString& dataFolder,
                                                      std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QString place = placeFor(dataFolder);
    const QString lock = lockIn(place);
    const QString server = socketIn(place);
    // The holder may be quitting (an update relaunches the app as the old one ends): once it is
    // gone, this start takes its place.
    for (;;) {
        Start start = attempt(dataFolder, lock, server, timeout);
        if (start.holder || start.answered)
            return start;
        if (const std::optional<QString> running = askOnce(server, deadline)) {
            start.answered = true;
            start.runningDataFolder = *running;
            return start;
        }
        if (deadline.hasExpired())
            return start;
        QThread::msleep(retryPause.count());
    }
}

QString SingleInstance::lockPath(const QString& dataFolder)
{
    return lockIn(placeFor(dataFolder));
}

QString SingleInstance::serverName(const QString& dataFolder)
{
    return socketIn(placeFor(dataFolder));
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
    socket->write(answerLine_);
    socket->disconnectFromServer();
}

} // namespace quillmere
