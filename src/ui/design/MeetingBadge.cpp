/*
 * Supplies the words, leading mark and colour tokens that QMBadge measures and paints for a
 * meeting's status.
 */
#include "ui/design/MeetingBadge.h"

namespace quillmere {

MeetingBadgeLook meetingBadgeLook(MeetingBadge kind)
{
    using T = QMColor::Token;
    using M = MeetingBadgeLook::Mark;
    switch (kind) {
    case MeetingBadge::prep:
        return {QStringLiteral("Prep"), M::none, T::textSecondary, T::surface2};
    case MeetingBadge::live:
        return {QStringLiteral("Live"), M::dot, T::live, T::liveWash};
    case MeetingBadge::processing:
        return {QStringLiteral("Processing\u2026"), M::none, T::textSecondary, T::surface2};
    case MeetingBadge::review:
        return {QStringLiteral("Review"), M::none, T::success, T::successWash};
    case MeetingBadge::paused:
        return {QStringLiteral("Paused"), M::none, T::accentHover, T::accentWash};
    case MeetingBadge::failed:
        return {QStringLiteral("Failed"), M::cross, T::live, T::liveWash};
    }
    // Reached just for a value outside the enumerators; the struct's defaults then give an empty
    // label without a mark. Leaving out a default case lets the compiler warn when a new kind has
    // no look.
    return {};
}

} // namespace quillmere
