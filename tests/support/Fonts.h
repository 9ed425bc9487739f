#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace quillmere::test {

// Whether every character of the font takes the same advance. Asked of the glyphs rather than
// of QFontInfo::fixedPitch(), which reads some monospaced fonts (Noto Sans Mono) as proportional.
inline bool isMonospaced(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('i'));
    for (const QChar c : QStringLiteral("W.M1 "))
        if (!qFuzzyCompare(metrics.horizontalAdvance(c), advance))
            return false;
    return advance > 0;
}

} // namespace quillmere::test
