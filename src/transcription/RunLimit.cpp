/*
 * Derives a run's time limit from its audio length and kills a run that outlasts it; a mutex
 * guards the shared current limit, which is copied in and out.
 */
#include "transcription/RunLimit.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere {

namespace {

QMutex& limitMutex()
{
    static QMutex mutex;
    return mutex;
}

RunLimit& currentLimit()
{
    static RunLimit limit;
    return limit;
}

} // namespace

std::chrono::milliseconds RunLimit::forAudio(std::optional<double> audioSeconds) const
{
    if (!audioSeconds || !std::isfinite(*audioSeconds) || *audioSeconds <= 0)
        return floor;
    // Held below a day: a header announcing years of audio must not make a run unbounded.
    const double byLength = std::min(*audioSeconds * perAudioSecond * 1000.0, 86'400'000.0);
    // With the defaults, 60 s of audio gives 4 minutes, so the 10-minute floor wins; an hour gives
    // 4 hours.
    return std::max(floor, std::chrono::milliseconds(qint64(byLength)));
}

RunLimit RunLimit::current()
{
    QMutexLocker lock(&limitMutex());
    return currentLimit();
}

void RunLimit::setCurrent(const RunLimit& limit)
{
    QMutexLocker lock(&limitMutex());
    currentLimit() = limit;
}

bool RunLimit::waitForFinished(QProcess& process, std::chrono::milliseconds limit)
{
    // A negative limit becomes 0, as QProcess takes -1 to mean no timeout.
    const qint64 ms = std::clamp<qint64>(limit.count(), 0, std::numeric_limits<int>::max());
    // The wait also returns false for a process that had already ended, so the state decides.
    if (process.waitForFinished(int(ms)) || process.state() == QProcess::NotRunning)
        return true;
    process.kill();
    process.waitForFinished(-1);
    return false;
}

} // namespace quillmere
