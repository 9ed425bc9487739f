#pragma once

#include <QColor>
#include <QStringView>

namespace quillmere {

// The two looks every colour token has a value for.
enum class Appearance { light, dark };

// The named colours of the interface. A token keeps both of its values; it is resolved for an
// appearance where it is drawn, so open windows follow a switch between light and dark.
namespace QMColor {

enum class Token {
    bg,
    surface,
    surface2,
    border,
    borderStrong,
    text,
    textSecondary,
    textMuted,
    accent,
    accentHover,
    accentWash,
    accentGlow,
    live,
    liveWash,
    success,
    successWash,
    warning,
    warningWash,
    neutralFill,
};
inline constexpr int tokenCount = 19;

// The token's name as written in code, e.g. "textMuted" (set as the qmColor property of widgets).
const char* name(Token token);

// A table lookup: every (token, appearance) pair is parsed once.
QColor resolve(Token token, Appearance appearance);

// The colour to fill under a white label: `fill` itself, or `fill` deepened just enough that
// the label reads at 4.5:1. The dark look's accent and live are light enough to read as text on
// the dark surfaces, which leaves them too light to carry white text as they are.
QColor underWhiteLabel(const QColor& fill);

// A hex string as the colour tokens store it ("#1c1e26"): surrounding whitespace and one "#" are
// dropped, the longest hexadecimal prefix (an optional "0x" allowed) is read, saturating, and its
// low 24 bits are red, green and blue. No digits give black.
QColor fromHex(QStringView hex, double alpha);

} // namespace QMColor
} // namespace quillmere
