#pragma once

#include "app/CallAudioTestResult.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillmere {

class AppModel;
class TestTonePlayer;

// The setup's audio tests: the microphone test, the chime and the call-audio test, with their
// short-lived files in a folder of this user's own. The application model owns it and lends it
// the captures; neither test starts while a call is starting or recorded, and a call's start
// ends them. Lives on the main thread; a setter emits its NOTIFY signal on a real change.
class AudioTests final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool micTestRunning READ micTestRunning NOTIFY micTestRunningChanged)
    Q_PROPERTY(bool micTestHeardSpeech READ micTestHeardSpeech NOTIFY micTestHeardSpeechChanged)
    Q_PROPERTY(bool micTestSilent READ micTestSilent NOTIFY micTestSilentChanged)
    Q_PROPERTY(quillmere::CallAudioTestResult callAudioTestResult READ callAudioTestResult NOTIFY
                   callAudioTestResultChanged)

public:
    static constexpr char micTestFailedPrefix[] = "Couldn't start the microphone: ";
    static constexpr char callAudioTestFailedMessage[] = "Couldn't start call-audio capture.";
    static constexpr char testChimeFileName[] = "quillmere-test-chime.wav";
    static constexpr char setupTestFilePrefix[] = "quillmere-setup-test-";

    // Waits the given time, or less: it ends at once when the stop is requested, as the tests
    // go. Tests replace it to decide when a wait ends.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::stop_token)>;

    explicit AudioTests(AppModel& model);
    ~AudioTests() override;

    void startMicTest();
    void stopMicTest();
    void playTestSound();
    QCoro::Task<void> runCallAudioTest();
    // Ends a running call-audio test, so that a call can take the system-audio capture: the
    // chime stops, the capture stops once its start has settled, the file goes and the result
    // is back to not run. Returns when the capture is free.
    QCoro::Task<void> endCallAudioTest();
    // The wait of the microphone test's silence check.
    void setSleep(Sleep sleep) { sleep_ = std::move(sleep); }
    // Deletes the test recordings an earlier run left; the chime stays.
    static void removeLeftoverSetupTestFiles();
    // The private folder of the test files (mode 0700, owned by this user), created when
    // missing; none when it cannot be had safely.
    static std::optional<QString> audioTestDirectory();
    // The chime, written once; none when it cannot be made.
    static std::optional<QString> testToneURL();

    bool micTestRunning() const { return micTestRunning_; }
    bool micTestHeardSpeech() const { return micTestHeardSpeech_; }
    bool micTestSilent() const { return micTestSilent_; }
    const CallAudioTestResult& callAudioTestResult() const { return callAudioTestResult_; }

    // A test holds the captures: what they hear goes to no transcriber meanwhile.
    bool holdsCaptures() const { return micTestRunning_ || callAudioTestRunning_; }
    // The captures' levels, on the main thread. The microphone's is taken while its test runs.
    bool takeMicLevel(float rms, bool isRealSpeech);
    void systemLevel(float rms);

Q_SIGNALS:
    void micTestRunningChanged();
    void micTestHeardSpeechChanged();
    void micTestSilentChanged();
    void callAudioTestResultChanged();
    // The call-audio test's capture start has returned (or thrown).
    void callAudioTestCaptureSettled();

private:
    QCoro::Task<void> startMicCapture(quint64 run, QString url);
    QCoro::Task<void> checkMicSilence(quint64 run);
    static std::optional<QString> setupTestURL();
    void setMicTestRunning(bool value);
    void setMicTestHeardSpeech(bool value);
    void setMicTestSilent(bool value);
    void setCallAudioTestResult(const CallAudioTestResult& result);

    AppModel& model_;
    bool micTestRunning_ = false;
    bool micTestHeardSpeech_ = false;
    bool micTestSilent_ = false;
    CallAudioTestResult callAudioTestResult_;
    bool callAudioTestRunning_ = false;
    float callAudioTestPeak_ = 0.0f;
    bool micTestSawSignal_ = false;
    std::optional<QString> micTestURL_;
    // Each start of a test is a new run; a task that outlives its run leaves the next alone.
    quint64 micTestRun_ = 0;
    quint64 callAudioTestRun_ = 0;
    bool callAudioTestStarting_ = false;
    std::optional<QString> callAudioTestURL_;
    std::unique_ptr<TestTonePlayer> testTonePlayer_;
    Sleep sleep_;
    // Requested as the tests go: a silence check still waiting ends then rather than outlive them.
    std::stop_source stop_;
};

} // namespace quillmere
