/*
 * Turns per-buffer speech verdicts for the microphone and the system audio into two running totals
 * of seconds. A record call first checks the warm-up clock, then puts its buffer through that
 * side's own burst state and announces the new total. startWarmup() clears totals, bursts and the
 * flag together, so a new call inherits nothing.
 */
#include "audio/TalkRatioTracker.h"

namespace quillmere {

namespace {

constexpr double minimumTalkBurst = 0.2;
constexpr std::chrono::seconds warmup(15);

} // namespace

TalkRatioTracker::TalkRatioTracker(QObject* parent)
    : TalkRatioTracker([] { return std::chrono::steady_clock::now(); }, parent)
{}

TalkRatioTracker::TalkRatioTracker(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock))
{}

void TalkRatioTracker::startWarmup()
{
    setMicSeconds(0.0);
    setSystemSeconds(0.0);
    setWarmedUp(false);
    warmupStartTime_ = clock_();
    mic_ = {};
    system_ = {};
}

void TalkRatioTracker::recordMic(double duration, bool isRealSpeech)
{
    updateWarmup();
    setMicSeconds(micSeconds_ + count(mic_, isRealSpeech, duration));
}

void TalkRatioTracker::recordSystem(float rms, double duration)
{
    updateWarmup();
    setSystemSeconds(systemSeconds_ + count(system_, rms > 0.02f, duration));
}

void TalkRatioTracker::updateWarmup()
{
    // Checked only when a buffer is recorded, not by a timer; without startWarmup() there is no
    // start time and the flag stays false.
    if (warmupStartTime_ && !isWarmedUp_ && clock_() - *warmupStartTime_ >= warmup)
        setWarmedUp(true);
}

// Speech is held back until a burst reaches the minimum, then credited in full: buffers of 0.08 s
// return 0, 0, 0.24, then 0.08 apiece. One buffer without speech discards what is pending and
// starts over.
double TalkRatioTracker::count(Burst& burst, bool isSpeech, double duration)
{
    if (!isSpeech) {
        burst = {};
        return 0.0;
    }
    if (burst.confirmed)
        return duration;
    burst.pending += duration;
    if (burst.pending < minimumTalkBurst)
        return 0.0;
    const double confirmed = burst.pending;
    burst = {0.0, true};
    return confirmed;
}

// The totals are announced on every record call, also when nothing was added: observers
// refresh the share on each buffer.
void TalkRatioTracker::setMicSeconds(double seconds)
{
    micSeconds_ = seconds;
    Q_EMIT micSecondsChanged(seconds);
}

void TalkRatioTracker::setSystemSeconds(double seconds)
{
    systemSeconds_ = seconds;
    Q_EMIT systemSecondsChanged(seconds);
}

void TalkRatioTracker::setWarmedUp(bool warmedUp)
{
    if (isWarmedUp_ == warmedUp)
        return;
    isWarmedUp_ = warmedUp;
    Q_EMIT isWarmedUpChanged(warmedUp);
}

} // namespace quillmere
