#pragma once

#include "ui/design/QMColor.h"

#include <QString>

namespace quillmere {

// The status badge kinds of a meeting, in their order.
enum class MeetingBadge { prep, live, processing, review, paused, failed };

// How a badge kind looks: its words, its leading mark and its two colours.
struct MeetingBadgeLook
{
    enum class Mark { none, dot, cross };
    QString label;
    Mark mark = Mark::none;
    QMColor::Token text = QMColor::Token::textSecondary;
    QMColor::Token fill = QMColor::Token::surface2;
};

MeetingBadgeLook meetingBadgeLook(MeetingBadge kind);

} // namespace quillmere
