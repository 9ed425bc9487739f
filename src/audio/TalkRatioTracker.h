#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmere {

// Adds up how long each side of a call has spoken, counting only confirmed bursts of speech
// (at least 0.2 s) so clicks and the other side leaking into the microphone do not count. Its
// figures are meaningful once it has warmed up, 15 s after startWarmup(). Main thread only.
class TalkRatioTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double micSeconds READ micSeconds NOTIFY micSecondsChanged)
    Q_PROPERTY(double systemSeconds READ systemSeconds NOTIFY systemSecondsChanged)
    Q_PROPERTY(bool isWarmedUp READ isWarmedUp NOTIFY isWarmedUpChanged)

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TalkRatioTracker(QObject* parent = nullptr);
    // For tests: a clock other than the steady clock.
    explicit TalkRatioTracker(Clock clock, QObject* parent = nullptr);

    double micSeconds() const { return micSeconds_; }
    double systemSeconds() const { return systemSeconds_; }
    bool isWarmedUp() const { return isWarmedUp_; }

    void startWarmup();
    void recordMic(double duration, bool isRealSpeech);
    void recordSystem(float rms, double duration);

Q_SIGNALS:
    void micSecondsChanged(double seconds);
    void systemSecondsChanged(double seconds);
    void isWarmedUpChanged(bool warmedUp);

private:
    struct Burst
    {
        double pending = 0.0;
        bool confirmed = false;
    };

    void updateWarmup();
    // The seconds this buffer adds to its side's total.
    static double count(Burst& burst, bool isSpeech, double duration);
    void setMicSeconds(double seconds);
    void setSystemSeconds(double seconds);
    void setWarmedUp(bool warmedUp);

    Clock clock_;
    double micSeconds_ = 0.0;
    double systemSeconds_ = 0.0;
    bool isWarmedUp_ = false;
    std::optional<std::chrono::steady_clock::time_point> warmupStartTime_;
    Burst mic_;
    Burst system_;
};

} // namespace quillmere
