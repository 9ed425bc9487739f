/*
 * Holds the appearance rules of the buttons as two lookups without state of their own, one for
 * metrics by kind and one for colours by kind and state. Each look starts from the struct's
 * defaults (white text, no fill, no border, full opacity) and a branch sets just what differs.
 */
#include "ui/design/QMButtonLook.h"

#include "ui/design/QMRadius.h"

namespace quillmere {

namespace {
// Pressing fades borders and link text to 0.6, but solid fills only to 0.85.
constexpr qreal pressedOpacity = 0.6;
constexpr qreal pressedFillOpacity = 0.85;
} // namespace

QMButtonMetrics qmButtonMetrics(QMButtonKind kind)
{
    switch (kind) {
    case QMButtonKind::primary:
        return {12.5, QFont::Medium, 15, 7, QMRadius::control};
    case QMButtonKind::outline:
        return {12, QFont::Medium, 13, 6, QMRadius::control - 1};
    case QMButtonKind::link:
        // Without padding, a link's size is that of its title alone.
        return {12, std::nullopt, 0, 0, 0};
    case QMButtonKind::dangerFix:
        return {12, QFont::Medium, 13, 6, QMRadius::control - 1};
    case QMButtonKind::destructive:
        return {12.5, QFont::Medium, 15, 7, QMRadius::control};
    }
    return {};
}

QMButtonLook qmButtonLook(QMButtonKind kind, bool enabled, bool pressed, QMColor::Token tint)
{
    using T = QMColor::Token;
    QMButtonLook look;
    switch (kind) {
    case QMButtonKind::primary:
        // Returns before the pressed flag is read, so a disabled button keeps full opacity and no
        // shadow. Setting a text token also stops QMButton from deepening the fill for a white
        // label.
        if (!enabled) {
            look.text = T::textMuted;
            look.fill = T::border;
            return look;
        }
        look.fill = T::accent;
        look.fillOpacity = pressed ? pressedFillOpacity : 1;
        look.shadow = true;
        return look;
    case QMButtonKind::outline:
        look.text = enabled ? tint : T::textMuted;
        look.border = enabled ? T::borderStrong : T::border;
        // A disabled button stays at full opacity even if it is still held down.
        look.borderOpacity = enabled && pressed ? pressedOpacity : 1;
        return look;
    case QMButtonKind::link:
        look.text = enabled ? T::accent : T::textMuted;
        look.underline = enabled;
        look.textOpacity = enabled && pressed ? pressedOpacity : 1;
        return look;
    case QMButtonKind::dangerFix:
        // Reads no enabled flag: a fix button always looks ready.
        look.fill = T::live;
        look.fillOpacity = pressed ? pressedFillOpacity : 1;
        return look;
    case QMButtonKind::destructive:
        if (!enabled) {
            look.text = T::textMuted;
            look.fill = T::border;
            return look;
        }
        look.fill = T::live;
        look.fillOpacity = pressed ? pressedFillOpacity : 1;
        return look;
    }
    return look;
}

} // namespace quillmere
