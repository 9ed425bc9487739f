/*
 * Keeps the palette as a light and a dark hex string per token and turns it into colours.
 * resolve() reads a table that is parsed through fromHex() on first use and then kept, while
 * name() reads a parallel table of strings. Both index by the token's number, so the Token enum,
 * definitions and names must keep the same order. underWhiteLabel() works on a colour that is
 * already resolved.
 */
#include "ui/design/QMColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quillmere::QMColor {

namespace {

// One alpha serves both looks, since the hex strings carry just red, green and blue.
struct Definition
{
    const char* light;
    const char* dark;
    double alpha;
};

// Every token a text is drawn in reads at 4.5:1 or more on bg, surface and surface2, and on its
// own wash.
constexpr std::array<Definition, tokenCount> definitions = {{
    {"#fbfbfc", "#1c1e22", 1},    // bg
    {"#ffffff", "#24262b", 1},    // surface
    {"#eceef1", "#2c2e34", 1},    // surface2
    {"#e4e5ea", "#33353c", 1},    // border
    {"#cdd0d8", "#45474f", 1},    // borderStrong
    {"#1c1e26", "#eef0f3", 1},    // text
    {"#616571", "#a3a7b0", 1},    // textSecondary
    {"#686a71", "#94979e", 1},    // textMuted
    {"#2454e6", "#7193f3", 1},    // accent
    {"#1a3fb8", "#6b8ff5", 1},    // accentHover
    {"#e8edfc", "#1c2b52", 1},    // accentWash
    {"#2454e6", "#7193f3", 0.38}, // accentGlow
    {"#cf2319", "#f26d64", 1},    // live
    {"#fbeae9", "#3a1b18", 1},    // liveWash
    {"#1a7a46", "#34b374", 1},    // success
    {"#e6f4ec", "#163524", 1},    // successWash
    {"#955f08", "#d99a2b", 1},    // warning
    {"#fbf0dd", "#3a2c10", 1},    // warningWash
    {"#a9adb8", "#585b64", 1},    // neutralFill
}};

// An entry missing at the end would still compile and leave a null pointer, so a new token needs
// its name here as well as its row in definitions.
constexpr std::array<const char*, tokenCount> names = {
    "bg",          "surface",       "surface2",    "border",      "borderStrong",
    "text",        "textSecondary", "textMuted",   "accent",      "accentHover",
    "accentWash",  "accentGlow",    "live",        "liveWash",    "success",
    "successWash", "warning",       "warningWash", "neutralFill",
};

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::uint64_t scanHex(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // The prefix is skipped just when a hex digit follows. "0x1f" reads as 1f, while in "0xg" the
    // 0 is the number and the x ends it.
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // Shifting a value with any of its top four bits set would lose them, so it sticks at the
        // maximum. More than 16 significant digits therefore end up as white.
        value = value > (max >> 4) ? max : (value << 4) | std::uint64_t(digit);
    }
    return value;
}

struct Resolved
{
    std::array<QColor, tokenCount> light;
    std::array<QColor, tokenCount> dark;
};

// The local static is filled on the first call, once even if several threads arrive together.
const Resolved& resolvedTable()
{
    static const Resolved table = [] {
        Resolved t;
        for (int i = 0; i < tokenCount; ++i) {
            const Definition& d = definitions[size_t(i)];
            t.light[size_t(i)] = fromHex(QString::fromLatin1(d.light), d.alpha);
            t.dark[size_t(i)] = fromHex(QString::fromLatin1(d.dark), d.alpha);
        }
        return t;
    }();
    return table;
}

} // namespace

const char* name(Token token)
{
    return names[size_t(token)];
}

QColor resolve(Token token, Appearance appearance)
{
    const Resolved& table = resolvedTable();
    return appearance == Appearance::dark ? table.dark[size_t(token)] : table.light[size_t(token)];
}

namespace {

// Relative luminance, from 0 for black to 1 for white: each channel is made linear before
// weighting, because stored sRGB values are not proportional to light.
double luminance(const QColor& color)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

} // namespace

QColor underWhiteLabel(const QColor& fill)
{
    // White against a colour: (1 + 0.05) / (luminance + 0.05).
    constexpr double wanted = 4.5;
    QColor deepened = fill;
    float hue = 0, saturation = 0, lightness = 0, alpha = 0;
    fill.getHslF(&hue, &saturation, &lightness, &alpha);
    // The loop ends once luminance is about 0.183 or less, as 1.05 / 4.5 - 0.05 = 0.183. Each pass
    // takes 0.005 off the lightness and keeps hue and saturation; the test for zero guarantees an
    // end. A fill that is dark enough already passes through unchanged.
    while (1.05 / (luminance(deepened) + 0.05) < wanted && lightness > 0) {
        lightness = std::max(0.0f, lightness - 0.005f);
        deepened = QColor::fromHslF(hue, saturation, lightness, alpha);
    }
    // QColor compares its colour model too, so converting back to RGB keeps the result comparable
    // with resolved tokens.
    return deepened.toRgb();
}

// "#1c1e26" gives red 28, green 30 and blue 38. Short forms are not expanded: "#fff" is read as
// 000fff, so red 0, green 15 and blue 255.
QColor fromHex(QStringView hex, double alpha)
{
    QStringView text = hex.trimmed();
    if (text.startsWith(u'#'))
        text = text.mid(1);
    const std::uint64_t value = scanHex(text);
    return QColor::fromRgbF(float((value >> 16) & 0xff) / 255.0f,
                            float((value >> 8) & 0xff) / 255.0f, float(value & 0xff) / 255.0f,
                            float(alpha));
}

} // namespace quillmere::QMColor
