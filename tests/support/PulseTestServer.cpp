#include "support/PulseTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmere::test {

namespace {

bool accepts(const QString& socketPath)
{
    const QByteArray name = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

QString nullSink(const QString& name, const QString& description, int rate)
{
    QString line = QStringLiteral("load-module module-null-sink sink_name=") + name;
    if (rate != serverRate)
        line += QStringLiteral(" format=float32le rate=%1 channels=1").arg(rate);
    if (!description.isEmpty())
        line += QStringLiteral(" sink_properties='device.description=\"%1\"'").arg(description);
    return line;
}

QString pipeSource(const QString& name, const QString& fifo, const QString& description)
{
    QString line = QStringLiteral("load-module module-pipe-source source_name=%1 file=%DIR%/%2 "
                                  "format=float32le rate=48000 channels=1")
                       .arg(name, fifo.isEmpty() ? name + QStringLiteral(".fifo") : fifo);
    if (!description.isEmpty())
        line += QStringLiteral(" source_properties='device.description=\"%1\"'").arg(description);
    return line;
}

SoundDesk twoOfEachDesk()
{
    return {
        .outputs = {{.name = QStringLiteral("speakers"), .description = QStringLiteral("Speakers")},
                    {.name = QStringLiteral("headphones"),
                     .description = QStringLiteral("Headphones")}},
        .microphones = {{.name = QStringLiteral("mic1"), .description = QStringLiteral("Desk")},
                        {.name = QStringLiteral("mic2"), .description = QStringLiteral("Headset")}},
    };
}

std::unique_ptr<PulseTestServer> startSoundServer(const SoundDesk& desk)
{
    QStringList script;
    for (const SoundDevice& output : desk.outputs)
        script << nullSink(output.name, output.description, desk.rate);
    for (const SoundDevice& microphone : desk.microphones)
        script << pipeSource(microphone.name, {}, microphone.description);
    if (!desk.microphones.empty())
        script << QStringLiteral("set-default-source ") + desk.microphones.front().name;
    if (!desk.outputs.empty())
        script << QStringLiteral("set-default-sink ") + desk.outputs.front().name;
    auto server = std::make_unique<PulseTestServer>(script);
    if (!server->isRunning()) {
        ADD_FAILURE() << "the sound server did not start:\n" << server->log().toStdString();
        return server;
    }
    if (desk.busyOutput && !desk.outputs.empty() &&
        !server->keepBusy(desk.outputs.front().name, desk.rate))
        ADD_FAILURE() << "cannot keep " << desk.outputs.front().name.toStdString() << " busy";
    return server;
}

PulseTestServer::PulseTestServer(const QStringList& script)
{
    writeScript(script);
    launch();
}

void PulseTestServer::writeScript(const QStringList& script)
{
    const QString dir = dir_.path();
    QStringList lines;
    for (QString line : script)
        lines << line.replace(QStringLiteral("%DIR%"), dir);
    lines << QStringLiteral("load-module module-native-protocol-unix socket=%1/native "
                            "auth-anonymous=1")
                 .arg(dir);
    QFile file(path(QStringLiteral("rig.pa")));
    if (file.open(QIODevice::WriteOnly))
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();
}

void PulseTestServer::launch()
{
    const QString dir = dir_.path();
    // Everything the server keeps stays in the private folder, whoever runs the tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable :
         {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_CONFIG_HOME"})
        env.insert(QString::fromLatin1(variable), dir);
    env.remove(QStringLiteral("PULSE_SERVER"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its server behind.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                    QStringLiteral("-n"), QStringLiteral("-F"), path(QStringLiteral("rig.pa")),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--log-level=info"),
                    QStringLiteral("--log-target=file:") + path(QStringLiteral("server.log"))});
    process_.waitForStarted(5000);
    // The socket file appears before the server listens on it: wait until a client gets in.
    QDeadlineTimer deadline(10000);
    while (process_.state() == QProcess::Running && !accepts(path(QStringLiteral("native"))) &&
           !deadline.hasExpired())
        QThread::msleep(5);
    if (!isRunning())
        qWarning("sound server did not start:\n%s", qPrintable(log()));
}

PulseTestServer::~PulseTestServer()
{
    kill();
    closeHungSocket();
}

bool PulseTestServer::hang()
{
    kill();
    closeHungSocket();
    const QByteArray name = QFile::encodeName(path(QStringLiteral("native")));
    QFile::remove(path(QStringLiteral("native")));
    sockaddr_un address{};
    if (static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    hungSocket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return hungSocket_ >= 0 &&
           ::bind(hungSocket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
           ::listen(hungSocket_, SOMAXCONN) == 0;
}

void PulseTestServer::closeHungSocket()
{
    if (hungSocket_ < 0)
        return;
    ::close(hungSocket_);
    hungSocket_ = -1;
    QFile::remove(path(QStringLiteral("native")));
}

bool PulseTestServer::restart(const std::optional<QStringList>& script)
{
    kill();
    closeHungSocket();
    if (script)
        writeScript(*script);
    // A killed server leaves its FIFOs behind, and a pipe source will not load over one.
    for (const QString& name : QDir(dir_.path()).entryList(QDir::System | QDir::Hidden)) {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(path(name)).constData(), &info) == 0 &&
            S_ISFIFO(info.st_mode))
            QFile::remove(path(name));
    }
    launch();
    return isRunning() && accepts(path(QStringLiteral("native")));
}

bool PulseTestServer::isRunning() const
{
    return process_.state() == QProcess::Running && QFile::exists(dir_.path() + "/native");
}

QString PulseTestServer::serverString() const
{
    return QStringLiteral("unix:") + path(QStringLiteral("native"));
}

QString PulseTestServer::path(const QString& name) const
{
    return dir_.path() + QLatin1Char('/') + name;
}

std::vector<std::pair<int, QString>> PulseTestServer::recordingStreams(const QString& name) const
{
    std::vector<std::pair<int, QString>> streams;
    const auto sources = pactl({"list", "short", "sources"});
    const auto outputs = pactl({"list", "source-outputs"});
    if (!sources || !outputs)
        return streams;
    QMap<QString, QString> sourceNames;
    for (const QString& line : sources->split('\n', Qt::SkipEmptyParts)) {
        const auto fields = line.split('\t');
        sourceNames[fields.value(0)] = fields.value(1);
    }
    static const QRegularExpression block(
        R"re(Source Output #(\d+)\n(?:.*\n)*?\s*Source: (\d+)\n(?:.*\n)*?\s*media\.name = "([^"]*)")re");
    auto it = block.globalMatch(*outputs);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(3) == name)
            streams.push_back({m.captured(1).toInt(), sourceNames.value(m.captured(2))});
    }
    return streams;
}

std::optional<QString> PulseTestServer::addPipeSource(const QString& name) const
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                  QStringLiteral("source_name=") + name,
                  QStringLiteral("file=") + path(name + QStringLiteral(".fifo")),
                  QStringLiteral("format=float32le"), QStringLiteral("rate=48000"),
                  QStringLiteral("channels=1")});
}

void PulseTestServer::makeCurrent() const
{
    qputenv("PULSE_SERVER", serverString().toUtf8());
}

std::optional<QString> PulseTestServer::pactl(const QStringList& arguments) const
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverString());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("pactl"), arguments);
    if (!run.waitForFinished(10000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(run.readAllStandardOutput());
}

QProcessEnvironment PulseTestServer::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverString());
    return env;
}

bool PulseTestServer::keepBusy(const QString& sink, int rate)
{
    const auto lines = [this](const char* what) {
        const auto listed =
            pactl({QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(what)});
        return listed ? std::optional(listed->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                      : std::nullopt;
    };
    const auto column = [](const QStringList& rows, int field) {
        QStringList values;
        for (const QString& row : rows)
            values << row.section(QLatin1Char('\t'), field, field);
        return values;
    };
    const auto before = lines("sink-inputs");
    const auto sinks = lines("sinks");
    if (!before || !sinks)
        return false;
    QString other;
    for (const QString& name : column(*sinks, 1))
        if (name != sink && other.isEmpty())
            other = name;
    const auto suspend = [this](const QString& name, bool suspended) {
        return pactl({QStringLiteral("suspend-sink"), name,
                      suspended ? QStringLiteral("1") : QStringLiteral("0")})
            .has_value();
    };
    // Suspended while the player joins, the sink starts over in small blocks when resumed,
    // instead of finishing the long block it is in.
    if (!suspend(sink, true))
        return false;
    auto player = std::make_unique<QProcess>();
    player->setProcessEnvironment(clientEnvironment());
    player->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    player->setStandardInputFile(QStringLiteral("/dev/zero"));
    player->setStandardOutputFile(QProcess::nullDevice());
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"),
                   QStringLiteral("--device=") + sink, QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                   QStringLiteral("--latency-msec=20"), QStringLiteral("--client-name=room tone")});
    bool joined = player->waitForStarted(5000);
    QString index;
    QDeadlineTimer deadline(5000);
    while (joined && index.isEmpty()) {
        const auto now = lines("sink-inputs");
        for (const QString& input : column(now.value_or(QStringList()), 0))
            if (!column(*before, 0).contains(input))
                index = input;
        if (index.isEmpty() && deadline.hasExpired())
            joined = false;
        QThread::msleep(5);
    }
    players_.push_back(std::move(player));
    // A player the user has sent to an output stays there when the default output changes; one
    // left to follow the default would leave this output idle, and an idle null sink renders
    // two seconds ahead that it cannot take back when audio returns, so that its monitor then
    // delivers nothing for up to two seconds, as no real output does. Sent there by moving it
    // out and back, through another output held suspended meanwhile so that it never plays;
    // the server takes a stream sent to the default output as one that follows the default, so
    // the other output is the default while it is sent back.
    bool pinned = true;
    if (joined && !other.isEmpty()) {
        const auto defaultSink = pactl({QStringLiteral("get-default-sink")});
        const bool isDefault = defaultSink && defaultSink->trimmed() == sink;
        const auto setDefault = [this](const QString& name) {
            return pactl({QStringLiteral("set-default-sink"), name}).has_value();
        };
        pinned = defaultSink && suspend(other, true) && (!isDefault || setDefault(other)) &&
                 pactl({QStringLiteral("move-sink-input"), index, other}) &&
                 pactl({QStringLiteral("move-sink-input"), index, sink}) &&
                 (!isDefault || setDefault(sink));
        pinned = suspend(other, false) && pinned;
    }
    return suspend(sink, false) && joined && pinned;
}

bool PulseTestServer::play(const QString& sink, const std::vector<float>& samples, int rate) const
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverString());
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("pacat"),
              {QStringLiteral("--playback"), QStringLiteral("--raw"),
               QStringLiteral("--device=") + sink, QStringLiteral("--format=float32le"),
               QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
               QStringLiteral("--latency-msec=200"), QStringLiteral("--client-name=test player")});
    if (!run.waitForStarted(5000))
        return false;
    run.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<qint64>(samples.size()) * qint64(sizeof(float)));
    run.closeWriteChannel();
    const int budget = static_cast<int>(samples.size() * 1000 / static_cast<size_t>(rate)) + 10000;
    return run.waitForFinished(budget) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

bool PulseTestServer::freeze()
{
    return process_.state() != QProcess::NotRunning &&
           ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP) == 0;
}

bool PulseTestServer::thaw()
{
    return process_.state() != QProcess::NotRunning &&
           ::kill(static_cast<pid_t>(process_.processId()), SIGCONT) == 0;
}

void PulseTestServer::kill()
{
    for (auto& player : players_) {
        player->kill();
        player->waitForFinished(5000);
    }
    players_.clear();
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
}

QString PulseTestServer::log() const
{
    QFile file(path(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

FifoWriter::FifoWriter(const QString& path)
{
    // A server that dies mid-test must fail the write, not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // The server holds the FIFO open for reading, so this open never blocks.
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
}

FifoWriter::~FifoWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FifoWriter::write(const float* samples, size_t count)
{
    const char* bytes = reinterpret_cast<const char*>(samples);
    size_t left = count * sizeof(float);
    while (left > 0) {
        const ssize_t n = ::write(fd_, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool FifoWriter::isDrained() const
{
    int unread = 0;
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0;
}

LiveMicrophone::LiveMicrophone(const QString& fifoPath, int rate, int pipeBytes)
    : fd_(::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)),
      rate_(rate)
{
    ::signal(SIGPIPE, SIG_IGN);
    if (fd_ >= 0)
        ::fcntl(fd_, F_SETPIPE_SZ, pipeBytes);
    thread_ = std::thread([this] { run(); });
}

LiveMicrophone::~LiveMicrophone()
{
    stop_ = true;
    thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

void LiveMicrophone::say(const std::vector<float>& samples)
{
    std::lock_guard lock(mutex_);
    if (queued_.empty())
        untilNext_ = 0;
    if (!samples.empty())
        waiting_.push_back(samples.size());
    queued_.insert(queued_.end(), samples.begin(), samples.end());
}

std::vector<double> LiveMicrophone::spokenAt()
{
    std::lock_guard lock(mutex_);
    return spokenAt_;
}

void LiveMicrophone::run()
{
    using namespace std::chrono;
    // Ten-millisecond blocks on fixed deadlines: a thread that wakes late writes the blocks it
    // missed at once, so the samples written keep pace with the clock.
    const size_t block = size_t(rate_ / 100);
    std::vector<float> samples(block);
    auto next = steady_clock::now();
    while (!stop_) {
        {
            std::lock_guard lock(mutex_);
            const size_t spoken = std::min(block, queued_.size());
            std::copy_n(queued_.begin(), spoken, samples.begin());
            queued_.erase(queued_.begin(), queued_.begin() + ptrdiff_t(spoken));
            std::fill(samples.begin() + ptrdiff_t(spoken), samples.end(), 0.0f);
            // The utterances that begin in this block, where in it they begin.
            for (size_t at = untilNext_; at < spoken && !waiting_.empty(); at = untilNext_) {
                spokenAt_.push_back(duration<double>(next.time_since_epoch()).count() +
                                    double(at) / rate_);
                untilNext_ = at + waiting_.front();
                waiting_.pop_front();
            }
            untilNext_ = untilNext_ > spoken ? untilNext_ - spoken : 0;
        }
        // Never blocks: a source that nobody records stops reading, and what it does not take
        // is lost, as a microphone's sound is when nothing records it.
        const ssize_t written = ::write(fd_, samples.data(), samples.size() * sizeof(float));
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            failed_ = true;
            return;
        }
        next += milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

LiveSpeaker::LiveSpeaker(const PulseTestServer& server, const QString& sink, int rate,
                         std::chrono::milliseconds ahead)
    : fifo_(server.path(QStringLiteral("far-side-") + sink + QStringLiteral(".fifo")))
{
    const QByteArray path = QFile::encodeName(fifo_);
    if (::mkfifo(path.constData(), 0600) != 0 && errno != EEXIST)
        return;
    hold_ = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (hold_ < 0)
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server.serverString());
    player_.setProcessEnvironment(env);
    player_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    player_.setStandardInputFile(fifo_);
    player_.setStandardOutputFile(QProcess::nullDevice());
    player_.start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"),
                   QStringLiteral("--device=") + sink, QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                   QStringLiteral("--latency-msec=%1").arg(ahead.count()),
                   QStringLiteral("--client-name=far side")});
    // A player that queues little has a FIFO of a page: an application's sound that the server
    // does not take while it is stopped is lost, not played late. One that queues ahead keeps
    // what it is given meanwhile, and plays it as late as the rest.
    const bool queuesAhead = ahead > std::chrono::milliseconds(100);
    if (player_.waitForStarted(5000))
        feed_ = std::make_unique<LiveMicrophone>(fifo_, rate, queuesAhead ? 1 << 20 : 4096);
}

LiveSpeaker::~LiveSpeaker()
{
    feed_.reset();
    if (player_.state() != QProcess::NotRunning) {
        player_.kill();
        player_.waitForFinished(5000);
    }
    if (hold_ >= 0)
        ::close(hold_);
    QFile::remove(fifo_);
}

bool LiveSpeaker::isPlaying() const
{
    return player_.state() == QProcess::Running && feed_ && feed_->isOpen();
}

void LiveSpeaker::say(const std::vector<float>& samples)
{
    if (feed_)
        feed_->say(samples);
}

std::vector<double> LiveSpeaker::spokenAt()
{
    return feed_ ? feed_->spokenAt() : std::vector<double>();
}

} // namespace quillmere::test
