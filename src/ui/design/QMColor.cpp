#include "ui/design/QMColor.h"

#include <array>
#include <cstdint>
#include <limits>

namespace quillmere::QMColor {

namespace {

struct Definition
{
    const char* light;
    const char* dark;
    double alpha;
};

constexpr std::array<Definition, tokenCount> definitions = {{
    {"#fbfbfc", "#1c1e22", 1},    // bg
    {"#ffffff", "#24262b", 1},    // surface
    {"#eceef1", "#2c2e34", 1},    // surface2
    {"#e4e5ea", "#33353c", 1},    // border
    {"#cdd0d8", "#45474f", 1},    // borderStrong
    {"#1c1e26", "#eef0f3", 1},    // text
    {"#6b6f7c", "#a3a7b0", 1},    // textSecondary
    {"#73767d", "#8b8e96", 1},    // textMuted
    {"#2454e6", "#4d78f0", 1},    // accent
    {"#1a3fb8", "#6b8ff5", 1},    // accentHover
    {"#e8edfc", "#1c2b52", 1},    // accentWash
    {"#2454e6", "#4d78f0", 0.38}, // accentGlow
    {"#e5352b", "#f0554b", 1},    // live
    {"#fbeae9", "#3a1b18", 1},    // liveWash
    {"#1f9254", "#34b374", 1},    // success
    {"#e6f4ec", "#163524", 1},    // successWash
    {"#b5730a", "#d99a2b", 1},    // warning
    {"#fbf0dd", "#3a2c10", 1},    // warningWash
    {"#a9adb8", "#585b64", 1},    // neutralFill
}};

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
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        value = value > (max >> 4) ? max : (value << 4) | std::uint64_t(digit);
    }
    return value;
}

struct Resolved
{
    std::array<QColor, tokenCount> light;
    std::array<QColor, tokenCount> dark;
};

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
