#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The longest path Qt listens on or connects to as a local socket: it keeps room in the address
// for a zero before and after the name (as an abstract name takes), even for a path, so one byte
// less than the kernel allows.
constexpr qsizetype longestSocketName = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

// True when `path` is itself a folder (not a link to one) of this user's that nobody else may
// enter: only then are the lock and socket in it the user's alone.
bool isOwnPrivateFolder(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The data folder's place first: a start over a folder in use is told of the copy using it.
QStringList placesFor(const QString& dataFolder)
{
    QStringList places{QFileInfo(dataFolder).absoluteFilePath()};
    const QString user = SingleInstance::userPlace();
    if (!user.isEmpty() &&
        QFileInfo(user).canonicalFilePath() != QFileInfo(places.front()).canonicalFilePath())
        places << user;
    return places;
}

enum class Listener { listening, refused, absent, unknown };

// Whether anything listens on the local socket `name`, asked without a word. Connecting is
// refused where a run that ended left its socket behind, or where something else lies there.
Listener probe(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() > longestSocketName)
        return Listener::unknown;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Listener::unknown;
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    switch (error) {
    case 0:
    case EAGAIN: // listening, its queue full
        return Listener::listening;
    case ECONNREFUSED:
        return Listener::refused;
    case ENOENT:
        return Listener::absent;
    default:
        return Listener::unknown;
    }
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

// The folder as a terminal should show it: a character that would act rather than show (a
// control, a format character such as U+200C in a Persian name or a soft hyphen, a line
// separator) appears as its code, e.g. <U+200C>.
QString visible(const QString& folder)
{
    QString shown;
    for (const char32_t c : folder.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += QStringLiteral("<U+%1>").arg(
                QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
            break;
        default:
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

// The data folder named in an answer line, made fit to show, or nothing when the line is not an
// answer (the holder sends a valid UTF-8 absolute path).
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
    return visible(folder);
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

// The name to reach the socket at a path by: the path itself where it fits a local socket;
// otherwise the same file through a descriptor of its folder, held as long as this lives.
class SingleInstance::SocketName
{
public:
    explicit SocketName(const QString& path) : name_(path)
    {
        if (QFile::encodeName(path).size() <= longestSocketName)
            return;
        const QFileInfo info(path);
        folderFd_ = ::open(QFile::encodeName(info.absolutePath()).constData(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ >= 0)
            name_ = QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd_).arg(info.fileName());
    }
    ~SocketName()
    {
        if (folderFd_ >= 0)
            ::close(folderFd_);
    }
    SocketName(const SocketName&) = delete;
    SocketName& operator=(const SocketName&) = delete;

    const QString& name() const { return name_; }

private:
    QString name_;
    int folderFd_ = -1;
};

// A start that took no place: the place whose holder to ask, unless it already answered.
struct SingleInstance::Attempt
{
    Start start;
    QString busy;
};

SingleInstance::SingleInstance(std::vector<int> lockFds, bool holdsLocks, const QString& dataFolder,
                               const QStringList& places)
    : lockFds_(std::move(lockFds)), holdsLocks_(holdsLocks)
{
    answerLine_ =
        answerWord + QFileInfo(dataFolder).absoluteFilePath().toUtf8().toPercentEncoding() + '\n';
    for (const QString& place : places)
        listenIn(place);
}

void SingleInstance::listenIn(const QString& place)
{
    const QString path = serverName(place);
    auto name = std::make_unique<SocketName>(path);
    // A socket that refuses connections was left by a run that ended without removing it; one
    // that takes them belongs to a copy still starting (where no lock could be taken) and stays,
    // as listening would put this one in its place.
    const Listener there = probe(name->name());
    if (there == Listener::listening) {
        qWarning("Quillmere cannot listen on %s (another copy listens there): a second start "
                 "cannot bring this window forward.",
                 qUtf8Printable(path));
        return;
    }
    if (there == Listener::refused)
        QLocalServer::removeServer(name->name());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name->name()))
        qWarning("Quillmere cannot listen on %s (%s): a second start cannot bring this window "
                 "forward.",
                 qUtf8Printable(path), qUtf8Printable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            QTimer::singleShot(silentCallerLimit, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        }
    });
    servers_.push_back(server);
    names_.push_back(std::move(name));
}

SingleInstance::~SingleInstance()
{
    // The sockets go before the locks, so the next holder never meets a live one of ours; the
    // folders they are reached through stay open until they are gone.
    for (QLocalServer* server : servers_)
        delete server;
    servers_.clear();
    names_.clear();
    for (const int fd : lockFds_)
        ::close(fd);
}

SingleInstance::Attempt SingleInstance::attempt(const QString& dataFolder,
                                                std::chrono::milliseconds askLimit)
{
    Attempt result;
    const QStringList places = placesFor(dataFolder);
    std::vector<int> fds;
    const auto release = [&fds] {
        for (const int fd : fds)
            ::close(fd);
        fds.clear();
    };
    bool holdsLocks = true;
    for (const QString& place : places) {
        int error = 0;
        const QString lock = lockPath(place);
        const int fd = takeLock(lock, &error);
        if (fd >= 0) {
            fds.push_back(fd);
            continue;
        }
        if (error != EWOULDBLOCK) {
            // Without the lock only the socket can tell whether a copy runs here.
            const SocketName name(serverName(place));
            if (const std::optional<QString> running =
                    askOnce(name.name(), QDeadlineTimer(askLimit))) {
                release();
                result.start.answered = true;
                result.start.runningDataFolder = *running;
                return result;
            }
            if (probe(name.name()) != Listener::listening) {
                qWarning("Quillmere cannot lock %s (%s) and no running copy answers: it starts "
                         "without checking for another copy.",
                         qUtf8Printable(lock), std::strerror(error));
                holdsLocks = false;
                continue;
            }
        }
        // A running copy holds it, or listens beside it and has not answered yet.
        release();
        result.busy = place;
        return result;
    }
    result.start.holder.reset(new SingleInstance(std::move(fds), holdsLocks, dataFolder, places));
    return result;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& dataFolder)
{
    return std::move(attempt(dataFolder, unlockedAskLimit).start.holder);
}

std::optional<QString> SingleInstance::activateRunning(const QString& dataFolder,
                                                       std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const QStringList places = placesFor(dataFolder);
    for (;;) {
        for (const QString& place : places) {
            const SocketName name(serverName(place));
            if (std::optional<QString> running = askOnce(name.name(), deadline))
                return running;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(retryPause.count());
    }
}

SingleInstance::Start SingleInstance::claimOrActivate(const QString& dataFolder,
                                                      std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // The holder may be quitting (an update relaunches the app as the old one ends): once it is
    // gone, this start takes its place.
    for (;;) {
        Attempt tried = attempt(dataFolder, timeout);
        if (tried.start.holder || tried.start.answered)
            return std::move(tried.start);
        // The place whose lock is busy first; its holder may listen only in the other one (a
        // data folder on a file system that cannot hold a socket).
        QStringList asked{tried.busy};
        for (const QString& place : placesFor(dataFolder))
            if (place != tried.busy)
                asked << place;
        for (const QString& place : asked) {
            const SocketName name(serverName(place));
            if (const std::optional<QString> running = askOnce(name.name(), deadline)) {
                tried.start.answered = true;
                tried.start.runningDataFolder = *running;
                return std::move(tried.start);
            }
        }
        if (deadline.hasExpired())
            return std::move(tried.start);
        QThread::msleep(retryPause.count());
    }
}

QString SingleInstance::userPlace()
{
    const QString uid = QString::number(::geteuid());
    QString runtime = qEnvironmentVariableIsSet("QUILLMERE_RUNTIME_DIR")
                          ? qEnvironmentVariable("QUILLMERE_RUNTIME_DIR")
                          : QStringLiteral("/run/user/") + uid;
    if (isOwnPrivateFolder(runtime))
        return runtime;
    // Made open to the user alone from the start; one that is wider, someone else's or a link is
    // refused, never narrowed or followed.
    const QString temp = QDir::tempPath() + QStringLiteral("/quillmere-") + uid;
    ::mkdir(QFile::encodeName(temp).constData(), 0700);
    return isOwnPrivateFolder(temp) ? temp : QString();
}

QString SingleInstance::lockPath(const QString& place)
{
    return QDir(place).filePath(QStringLiteral("quillmere.lock"));
}

QString SingleInstance::serverName(const QString& place)
{
    return QDir(place).filePath(QStringLiteral("quillmere.socket"));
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
