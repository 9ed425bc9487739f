#include "platform/PlainText.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

namespace quillmere::PlainText {

namespace {

template <typename Predicate> QString trimmedBy(QStringView text, Predicate drop)
{
    qsizetype start = 0, end = text.size();
    while (start < end && drop(text[start]))
        ++start;
    while (end > start && drop(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace

bool isWhitespaceOrLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Separator_Space || u == 0x09 || (u >= 0x0A && u <= 0x0D) ||
           u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedWhitespaceAndLineBreaks(QStringView text)
{
    return trimmedBy(text, isWhitespaceOrLineBreak);
}

QString trimmedSpacesAndTabs(QStringView text)
{
    return trimmedBy(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<double> parseDecimal(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (error != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace quillmere::PlainText
