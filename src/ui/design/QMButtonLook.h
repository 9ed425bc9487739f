#pragma once

#include "ui/design/QMColor.h"

#include <QFont>

#include <optional>

namespace quillmere {

// The button looks and how each shows its pressed and disabled states. A destructive button
// confirms what cannot be undone (a deletion, a disconnection).
enum class QMButtonKind { primary, outline, link, dangerFix, destructive };

struct QMButtonMetrics
{
    qreal fontPixels = 12;
    std::optional<QFont::Weight> weight; // none: the desktop's own weight
    int paddingX = 0;
    int paddingY = 0;
    int radius = 0;
};

struct QMButtonLook
{
    std::optional<QMColor::Token> text; // none: white
    qreal textOpacity = 1;
    std::optional<QMColor::Token> fill;
    qreal fillOpacity = 1;
    std::optional<QMColor::Token> border;
    qreal borderOpacity = 1;
    bool underline = false;
    bool shadow = false;
};

QMButtonMetrics qmButtonMetrics(QMButtonKind kind);
// `tint` is the outline look's text colour.
QMButtonLook qmButtonLook(QMButtonKind kind, bool enabled, bool pressed,
                          QMColor::Token tint = QMColor::Token::text);

} // namespace quillmere
