#include "transcription/SpeechActivityDetector.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace quillmere::SpeechActivityDetector {

DetectionError::DetectionError(Kind kind)
    : UserFacingError(QStringLiteral("Speech activity detection failed to run.")), kind_(kind)
{}

namespace {

// The whole piece as a plain decimal number in the C locale; a stray "\r" or unit fails.
std::optional<double> parseNumber(const QString& piece)
{
    const QByteArray bytes = piece.toUtf8();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (error != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QList<Interval> parse(const QString& text)
{
    QList<Interval> intervals;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
        if (pieces.size() != 3 || pieces[1] != QLatin1String("--"))
            continue;
        const auto start = parseNumber(pieces[0]);
        const auto end = parseNumber(pieces[2]);
        if (start && end && *start < *end)
            intervals.append({*start, *end});
    }
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const Interval& a, const Interval& b) { return a.start < b.start; });
    return intervals;
}

} // namespace quillmere::SpeechActivityDetector
