#include "ui/design/LiveViewsLogic.h"

#include "records/CallSession.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillmere::LiveViewsLogic {

namespace {

long long wholeSeconds(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    return static_cast<long long>(std::min(seconds, 1e15));
}

int boundPercent(double bound)
{
    return static_cast<int>(bound * 100.0);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("QMTalkRatioBar", text);
}

} // namespace

int writeElapsedText(double seconds, char (&buffer)[24])
{
    const long long total = wholeSeconds(seconds);
    const long long hours = total / 3600;
    const long long minutes = (total - hours * 3600) / 60;
    const long long secs = total % 60;
    const int n = total < 3600 ? std::snprintf(buffer, sizeof buffer, "%lld:%02lld", minutes, secs)
                               : std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", hours,
                                               minutes, secs);
    return std::clamp(n, 0, int(sizeof buffer) - 1);
}

QString elapsedText(double seconds)
{
    char buffer[24];
    const int n = writeElapsedText(seconds, buffer);
    return QString::fromLatin1(buffer, n);
}

std::optional<double> frozenElapsed(const CallSession& session)
{
    if (session.status.kind() != CallSession::Status::Kind::paused || !session.pausedAt)
        return std::nullopt;
    return *session.pausedAt - session.startedAt - session.totalPausedDuration;
}

double runningElapsed(const CallSession& session, double now)
{
    // Counted on the call's own time: whole seconds of wall time less a fractional pause would
    // read less right after a resume than the time shown while paused.
    return now - runningOrigin(session);
}

double runningOrigin(const CallSession& session)
{
    return session.startedAt + session.totalPausedDuration;
}

double secondsToNextTick(double origin, double now)
{
    const double since = now - origin;
    if (since < 0)
        return -since;
    return std::floor(since) + 1 - since;
}

double meterFillWidth(double barWidth, float level, double minimum)
{
    return std::max(barWidth * double(level), minimum);
}

QString micLevelValue(float level)
{
    return level > 0.05f ? QCoreApplication::translate("QMMicMeter", "Detecting sound")
                         : QCoreApplication::translate("QMMicMeter", "Silent");
}

int percent(double fraction)
{
    return static_cast<int>(std::lround(fraction * 100));
}

QString talkRatioCaption(double micFraction, const std::optional<Target>& target)
{
    const int mic = percent(micFraction);
    const int them = 100 - mic;
    if (!target)
        return tr("You %1% \u00b7 Them %2%").arg(mic).arg(them);
    return tr("You %1% \u00b7 Them %2% \u00b7 aim for %3\u2013%4%")
        .arg(mic)
        .arg(them)
        .arg(boundPercent(target->first))
        .arg(boundPercent(target->second));
}

QString talkRatioValue(double micFraction)
{
    return tr("You %1 percent, them %2 percent")
        .arg(percent(micFraction))
        .arg(percent(1 - micFraction));
}

std::pair<double, double> talkRatioBand(double barWidth, const Target& target)
{
    return {target.first * barWidth, (target.second - target.first) * barWidth};
}

} // namespace quillmere::LiveViewsLogic
