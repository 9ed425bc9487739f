#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace quillmere {

struct CallSession;

// The rules of the live views, free of widgets: what the elapsed timer reads, how wide a meter's
// fill is, what the talk-ratio bar says.
namespace LiveViewsLogic {

// "m:ss" below an hour, else "h:mm:ss"; truncated, negatives shown as 0:00.
QString elapsedText(double seconds);
// Writes the same text into `buffer` without allocating; returns its length.
int writeElapsedText(double seconds, char (&buffer)[24]);

// A paused meeting shows a time that stands still; nullopt while the time runs.
std::optional<double> frozenElapsed(const CallSession& session);
// The running time at `now`: the time since the start less the pauses. It goes on from the time
// shown while paused, so the shown seconds never go back.
double runningElapsed(const CallSession& session, double now);
// The moment the running time would read zero: the start moved on by the pauses.
double runningOrigin(const CallSession& session);
// Seconds from `now` to the next tick; ticks fall on `origin` plus whole seconds.
double secondsToNextTick(double origin, double now);

// The fill of a meter bar: the level's share of the width, but never below `minimum`.
double meterFillWidth(double barWidth, float level, double minimum);
QString micLevelValue(float level);

// Halves away from zero, as the captions round.
int percent(double fraction);
using Target = std::pair<double, double>;
QString talkRatioCaption(double micFraction, const std::optional<Target>& target);
QString talkRatioValue(double micFraction);
// The band's left edge and width in a bar of `barWidth`.
std::pair<double, double> talkRatioBand(double barWidth, const Target& target);

} // namespace LiveViewsLogic
} // namespace quillmere
