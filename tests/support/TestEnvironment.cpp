#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmere::test {

namespace {

QString& root()
{
    static QString path;
    return path;
}

void setFolder(const char* variable, const QString& path)
{
    QDir().mkpath(path);
    ::setenv(variable, QFile::encodeName(path).constData(), 1);
}

} // namespace

QString testRoot()
{
    return root();
}

QString appDataRoot()
{
    return root() + QStringLiteral("/data/Quillmere");
}

QString standinPath(const QString& program)
{
    return QStringLiteral(QUILLMERE_STANDINS_DIR "/") + program;
}

QString fixturePath(const QString& relative)
{
    return QStringLiteral(QUILLMERE_FIXTURES_DIR "/") + relative;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // As the app's own event loop would, so an object that called deleteLater() is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

quint16 freePort()
{
    // Ports come from below the kernel's ephemeral range, so an outgoing connection of another
    // test cannot take one between this call and the bind; each is reserved for the life of this
    // process by a lock that the test processes running in parallel share.
    static const QString lockFolder = QStringLiteral("/tmp/quillmere-test-ports");
    QDir().mkpath(lockFolder);
    static QRandomGenerator random(quint32(::getpid()) ^
                                   quint32(QDateTime::currentMSecsSinceEpoch()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint16 port = quint16(20000 + random.bounded(12000));
        const QByteArray lockPath = QFile::encodeName(lockFolder) + '/' + QByteArray::number(port);
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port; // the descriptor stays open: the port stays ours until the process ends
        ::close(fd);
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

int runInFreshProcess(const QString& gtestFilter, QString* output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_TEST_SHARED_ROOT"), root());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + gtestFilter});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(child.readAll());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

bool isFreshProcess()
{
    return std::getenv("QUILLMERE_TEST_SHARED_ROOT") != nullptr;
}

void isolateEnvironment()
{
    if (const char* shared = std::getenv("QUILLMERE_TEST_SHARED_ROOT")) {
        // A fresh process started by runInFreshProcess(): the parent's folders, set up again.
        root() = QFile::decodeName(shared);
    } else {
        const char* base = std::getenv("TMPDIR");
        QByteArray pattern = QByteArray(base && *base ? base : "/tmp") + "/quillmere-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root() = QFile::decodeName(pattern);
    }
    setFolder("XDG_DATA_HOME", root() + QStringLiteral("/data"));
    setFolder("XDG_CONFIG_HOME", root() + QStringLiteral("/config"));
    setFolder("XDG_CACHE_HOME", root() + QStringLiteral("/cache"));
    setFolder("TMPDIR", root() + QStringLiteral("/tmp"));
    setFolder("HOME", root() + QStringLiteral("/home"));
    setFolder("XDG_RUNTIME_DIR", root() + QStringLiteral("/runtime"));
    QFile::setPermissions(root() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The user's own place too, which is otherwise /run/user/<uid>, shared with a real copy.
    setFolder("QUILLMERE_RUNTIME_DIR", root() + QStringLiteral("/runtime"));
    setFolder("QUILLMERE_CALENDARS_DIR", root() + QStringLiteral("/calendars"));
    ::unsetenv("QUILLMERE_RESOURCES_DIR");
    ::unsetenv("QUILLMERE_MODELS_MANIFEST_URL");
    ::unsetenv("QUILLMERE_UPDATE_POLICY_URL");
    ::unsetenv("QUILLMERE_KB_CACHE_DIR");
    ::unsetenv("QUILLMERE_LIVE_MODEL");
    ::unsetenv("QUILLMERE_TEST_LOW_MEMORY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

// Stops every process still running a program from this test's folder (stand-ins copied into
// it), so a test that forgot one cannot leave it running after the test process ends.
void stopLeftoverProcesses()
{
    const QByteArray prefix = QFile::encodeName(root()) + '/';
    bool killed = false;
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool ok = false;
        const int number = pid.toInt(&ok);
        if (!ok || number == int(::getpid()))
            continue;
        const QByteArray exe = QFile::encodeName(QFile::symLinkTarget("/proc/" + pid + "/exe"));
        if (exe.startsWith(prefix)) {
            ::kill(number, SIGKILL);
            killed = true;
        }
    }
    if (killed)
        QThread::msleep(50);
}

void removeEnvironment()
{
    // A fresh process shares its parent's folder, and so its parent's running stand-ins.
    if (!root().isEmpty() && !isFreshProcess())
        stopLeftoverProcesses();
    if (!root().isEmpty() && !isFreshProcess() && !std::getenv("QUILLMERE_KEEP_TEST_FILES"))
        QDir(root()).removeRecursively();
}

} // namespace quillmere::test
