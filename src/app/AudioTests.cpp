/*
 * Runs two sound checks on the model's capture objects, one of the microphone and one of captured
 * system audio. The microphone test starts a capture and a silence check side by side, while
 * takeMicLevel turns incoming levels into the flags it shows. The call audio test captures this
 * application's own sound, plays a generated two-note chime and compares the loudest level seen by
 * systemLevel with a threshold. Run numbers tie a suspended coroutine to the test that started it,
 * so that one waking after a stop or restart leaves the newer test alone. Recordings lie in a
 * per-user temporary folder and are removed when a test is over.
 */
#include "app/AudioTests.h"

#include "app/AppModel.h"
#include "app/AudioDevices.h"
#include "app/Published.h"

#include "app/TestTonePlayer.h"
#include "audio/AudioCapture.h"
#include "audio/SystemAudioCapture.h"
#include "platform/SoundFileWriter.h"
#include "platform/StoppableSleep.h"
#include "platform/UserFacingError.h"
#include "transcription/LiveTranscriber.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

constexpr auto micSilenceCheck = 3s;
constexpr auto chimeDelay = 400ms;
// Must outlast the chime, which runs 52920 / 44100 = 1.2 s; the remaining second leaves room for
// playback and capture delay.
constexpr auto listeningAfterChime = 2200ms;
// Compared with the highest RMS level of the run; a peak of exactly 0.02 counts as heard.
constexpr float heardPeak = 0.02f;

constexpr int chimeRate = 44100;
constexpr int chimeFrames = 52920;

// Shared temporary folders are open to every user: the test files live in a folder only this
// user can enter.
class AudioTestFolderError : public UserFacingError
{
public:
    enum class Kind { unsafe };
    AudioTestFolderError()
        : UserFacingError(QStringLiteral("The folder for test recordings can't be used safely."))
    {}
    Kind kind() const { return Kind::unsafe; }
};

// Uses lstat, so a symbolic link fails the regular-file check even when it points to a file of
// this user.
bool isOwnRegularFile(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::getuid();
}

// Two notes of 0.6 s each, 660 Hz and then 880 Hz from frame 26460 on. Each rises linearly over 20
// ms and falls linearly to zero at its end, scaled by 0.35: halfway through a note, at o = 0.3,
// the gain is 1 * 0.5 * 0.35 = 0.175. Because the gain is zero where the notes meet, the jump in
// pitch makes no click.
std::vector<float> chimeSamples()
{
    std::vector<float> samples(chimeFrames);
    for (int i = 0; i < chimeFrames; ++i) {
        const double t = double(i) / chimeRate;
        const bool second = t >= 0.6;
        const double f = second ? 880.0 : 660.0;
        const double o = second ? t - 0.6 : t;
        samples[size_t(i)] = float(std::sin(2 * std::numbers::pi * f * t) *
                                   std::min(o / 0.02, 1.0) * std::max(1 - o / 0.6, 0.0) * 0.35);
    }
    return samples;
}

} // namespace

AudioTests::AudioTests(AppModel& model)
    : model_(model),
      sleep_([](std::chrono::milliseconds delay, std::stop_token stop) -> QCoro::Task<void> {
          StoppableSleep pause(delay, std::move(stop));
          co_await pause;
      })
{}

AudioTests::~AudioTests()
{
    // A silence check still waiting holds a token of this source, and finds the stop there without
    // reading the destroyed object.
    stop_.request_stop();
}

std::optional<QString> AudioTests::audioTestDirectory()
{
    QString path = QDir::tempPath() + QStringLiteral("/quillmere-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is accepted here and judged by the checks below, since mkdir says nothing
    // about its type, owner or mode.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info
    {
    };
    // lstat: a link planted under this name is refused, never followed.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return std::nullopt;
    // Reached only for a directory this user owns. A mode of 0755 leaves 055 under the mask and is
    // tightened to 0700; 0700 leaves 0 and needs no call.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::nullopt;
    return path;
}

void AudioTests::removeLeftoverSetupTestFiles()
{
    const auto folder = audioTestDirectory();
    if (!folder)
        return;
    QDir dir(*folder);
    // Hidden and System widen the listing to entries such as dangling links, which a plain file
    // listing would leave out.
    const QStringList names =
        dir.entryList({QString::fromUtf8(setupTestFilePrefix) + QLatin1Char('*')},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        dir.remove(name);
}

std::optional<QString> AudioTests::setupTestURL()
{
    const auto folder = audioTestDirectory();
    if (!folder)
        return std::nullopt;
    // A fresh UUID per call keeps a new test from writing into the file of an earlier one that has
    // not been removed yet.
    return *folder + QLatin1Char('/') + QString::fromUtf8(setupTestFilePrefix) +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
}

std::optional<QString> AudioTests::testToneURL()
{
    const auto folder = audioTestDirectory();
    if (!folder)
        return std::nullopt;
    QString path = *folder + QLatin1Char('/') + QString::fromUtf8(testChimeFileName);
    if (isOwnRegularFile(path))
        return path;
    QFile::remove(path); // anything else under the name is not reused

    // Written beside the target and renamed over it, so no half-written chime is ever reused.
    const QString partial = path + QStringLiteral(".") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces) +
                            QStringLiteral(".partial");
    const std::vector<float> samples = chimeSamples();
    SoundFileWriter writer;
    try {
        writer.open(partial, chimeRate);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    writer.write(samples.data(), samples.size()); // a short write still leaves a playable file
    writer.close();
    // QFile::rename does not replace an existing file, so it depends on the removal above. On
    // failure the partial file is deleted, as its random name would never be looked up again.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return std::nullopt;
    }
    return path;
}

void AudioTests::startMicTest()
{
    // Both tests and real recordings share the model's capture state, so the microphone test does
    // not start during a recording or its start-up, nor twice.
    if (model_.isCapturing_ || model_.isCaptureStarting_ || micTestRunning_)
        return;
    setMicTestHeardSpeech(false);
    setMicTestSilent(false);
    micTestSawSignal_ = false;
    model_.setCurrentMicLevel(0.0f);
    const std::optional<QString> url = setupTestURL();
    if (!url) {
        model_.setCaptureError(QString::fromUtf8(micTestFailedPrefix) +
                               describe(AudioTestFolderError()));
        return;
    }
    // Running from now on: the capture starts on the sound server's own thread, and the test
    // ends again, saying why, if it cannot.
    micTestURL_ = url;
    setMicTestRunning(true);
    const quint64 run = ++micTestRun_;
    // Both coroutines run up to their first suspension here and carry on by themselves after their
    // tasks are discarded; the run number is what later tells them whether this test is still the
    // current one.
    startMicCapture(run, *url);
    checkMicSilence(run);
}

QCoro::Task<void> AudioTests::startMicCapture(quint64 run, QString url)
{
    QPointer<AudioTests> self(this);
    const QString path = std::move(url);
    std::optional<QString> failure;
    auto starting =
        model_.audioCapture_->start(path, model_.audioDevices().selectedInputDeviceUID());
    try {
        co_await std::move(starting);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // A stop meanwhile took the start back; a new run has its own.
    if (!self || !failure || run != micTestRun_ || !micTestRunning_)
        co_return;
    // A file the capture may have left goes with the next start-up sweep.
    micTestURL_.reset();
    setMicTestRunning(false);
    model_.setCaptureError(QString::fromUtf8(micTestFailedPrefix) + *failure);
}

QCoro::Task<void> AudioTests::checkMicSilence(quint64 run)
{
    QPointer<AudioTests> self(this);
    // Copied into the coroutine before it suspends, so it can be asked after the wait even if the
    // object is gone.
    const std::stop_token stop = stop_.get_token();
    auto waiting = sleep_(micSilenceCheck, stop);
    co_await std::move(waiting);
    if (stop.stop_requested() || !self)
        co_return;
    // After a stop and a quick new start, the new run's own check decides.
    if (micTestRunning_ && run == micTestRun_ && !micTestSawSignal_)
        setMicTestSilent(true);
}

// Does not advance the run number: clearing the running flag is enough to make the pending
// coroutines do nothing, and the next start takes a new number.
void AudioTests::stopMicTest()
{
    if (!micTestRunning_)
        return;
    // The capture stops before its file is deleted, since it may still be writing to it.
    model_.audioCapture_->stop();
    setMicTestRunning(false);
    model_.setCurrentMicLevel(0.0f);
    if (micTestURL_)
        QFile::remove(*micTestURL_);
    micTestURL_.reset();
}

void AudioTests::playTestSound()
{
    const std::optional<QString> url = testToneURL();
    if (!url)
        return;
    // The previous player stops as it goes: each call starts from the beginning.
    testTonePlayer_.reset();
    testTonePlayer_ = TestTonePlayer::open(*url);
    if (testTonePlayer_)
        testTonePlayer_->play();
}

// Moves through starting, listening and judging, with a suspension in each of the first two. After
// every wait it checks the object and the run number, because endCallAudioTest may have taken over
// the clean-up meanwhile.
QCoro::Task<void> AudioTests::runCallAudioTest()
{
    if (model_.isCapturing_ || model_.isCaptureStarting_ ||
        callAudioTestResult_.kind == CallAudioTestResult::Kind::running)
        co_return;
    const quint64 run = ++callAudioTestRun_;
    setCallAudioTestResult({CallAudioTestResult::Kind::running, {}});
    callAudioTestPeak_ = 0.0f;

    QPointer<AudioTests> self(this);
    const std::optional<QString> url = setupTestURL();
    callAudioTestURL_ = url;
    std::optional<QString> failure;
    // Set before the wait so that endCallAudioTest knows whether it must wait for the capture to
    // settle before stopping it.
    callAudioTestStarting_ = true;
    try {
        // Thrown into the handler below, so a missing folder is reported the same way as a capture
        // that fails to start.
        if (!url)
            throw AudioTestFolderError();
        // Made before it is awaited: the compiler mishandles temporaries inside co_await.
        auto starting = model_.services_.startSystemAudio(*model_.systemAudioCapture_, *url, true);
        co_await std::move(starting);
    } catch (const std::exception& error) {
        failure = describe(error);
        // An error without a description still gives the user a message.
        if (failure->isEmpty())
            failure = QString::fromUtf8(callAudioTestFailedMessage);
    }
    if (!self)
        co_return;
    callAudioTestStarting_ = false;
    // The starting flag is already cleared when the signal goes out, and the file is left to
    // endCallAudioTest, which took its path.
    if (run != callAudioTestRun_) {
        // A call ended this run while the capture started; it cleans up once told.
        Q_EMIT callAudioTestCaptureSettled();
        co_return;
    }
    if (failure) {
        setCallAudioTestResult(CallAudioTestResult::failed(*failure));
        if (url)
            QFile::remove(*url);
        callAudioTestURL_.reset();
        co_return;
    }

    // From here on systemLevel counts levels towards the peak; the short pause lets the capture
    // settle before the chime.
    callAudioTestRunning_ = true;
    co_await QCoro::sleepFor(chimeDelay);
    if (!self || run != callAudioTestRun_)
        co_return;
    playTestSound();
    co_await QCoro::sleepFor(listeningAfterChime);
    // An ended run's capture may by now record a call: it is not this run's to stop.
    if (!self || run != callAudioTestRun_)
        co_return;
    callAudioTestRunning_ = false;
    model_.systemAudioCapture_->stop();
    model_.liveTranscriber_->reset();

    // With levels 0.01, 0.05 and 0.03 the peak is 0.05 and the test reports heard; with a peak of
    // 0.019 it reports silent.
    const bool heard = callAudioTestPeak_ >= heardPeak;
    setCallAudioTestResult(
        {heard ? CallAudioTestResult::Kind::heard : CallAudioTestResult::Kind::silent, {}});
    // A silent result does not withdraw an earlier confirmation.
    if (heard)
        model_.setCallAudioConfirmed(true);
    QFile::remove(*url);
    callAudioTestURL_.reset();
}

// Ends a running test so that a call can use the capture; does nothing otherwise. The caller has
// to await it, because the capture is stopped only after a start still under way has settled.
QCoro::Task<void> AudioTests::endCallAudioTest()
{
    if (callAudioTestResult_.kind != CallAudioTestResult::Kind::running)
        co_return;
    // Makes runCallAudioTest return at its next check, which leaves stopping the capture and
    // deleting the file to this method.
    ++callAudioTestRun_;
    callAudioTestRunning_ = false;
    testTonePlayer_.reset();
    // Taken out of the member before the wait, since by the end of it the member may hold the path
    // of a newer test.
    const std::optional<QString> url = std::exchange(callAudioTestURL_, std::nullopt);
    setCallAudioTestResult({});
    if (callAudioTestStarting_) {
        // A capture still starting would ignore the call's start and then record the test.
        QPointer<AudioTests> self(this);
        // Resumed by the signal runCallAudioTest emits once the start has succeeded or failed and
        // it sees that its number is outdated.
        co_await qCoro(this, &AudioTests::callAudioTestCaptureSettled);
        if (!self)
            co_return;
    }
    model_.systemAudioCapture_->stop();
    model_.liveTranscriber_->reset();
    if (url)
        QFile::remove(*url);
}

// Returns true when the microphone test consumed the level, false when no such test runs and the
// level belongs to something else.
bool AudioTests::takeMicLevel(float rms, bool isRealSpeech)
{
    if (!micTestRunning_)
        return false;
    // Only ever raised here: a later level without speech does not clear it, the next startMicTest
    // does.
    if (isRealSpeech)
        setMicTestHeardSpeech(true);
    // One level above zero is enough to count as a signal. It also takes back a silence warning
    // already shown, for a microphone that wakes after the 3 s check.
    if (rms > 0) {
        micTestSawSignal_ = true;
        setMicTestSilent(false);
    }
    return true;
}

void AudioTests::systemLevel(float rms)
{
    // Levels outside the listening window are ignored, so sound from a call cannot affect the
    // result.
    if (callAudioTestRunning_)
        callAudioTestPeak_ = std::max(callAudioTestPeak_, rms);
}

// ---------------------------------------------------------------------------------------------
// Published state

void AudioTests::setMicTestRunning(bool value)
{
    assignPublished(*this, micTestRunning_, value, &AudioTests::micTestRunningChanged);
}

void AudioTests::setMicTestHeardSpeech(bool value)
{
    assignPublished(*this, micTestHeardSpeech_, value, &AudioTests::micTestHeardSpeechChanged);
}

void AudioTests::setMicTestSilent(bool value)
{
    assignPublished(*this, micTestSilent_, value, &AudioTests::micTestSilentChanged);
}

void AudioTests::setCallAudioTestResult(const CallAudioTestResult& result)
{
    assignPublished(*this, callAudioTestResult_, result, &AudioTests::callAudioTestResultChanged);
}

} // namespace quillmere
