#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quillmere::PlainText {

// White space and line breaks as the platform's string trimming counts them: Unicode spaces, tab,
// LF, VT, FF, CR, NEL, and the line and paragraph separators.
bool isWhitespaceOrLineBreak(QChar c);
QString trimmedWhitespaceAndLineBreaks(QStringView text);

// Only the ASCII space and tab; line breaks stay.
QString trimmedSpacesAndTabs(QStringView text);

// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);

// A decimal number that makes up the whole text, in the C locale, finite; otherwise nothing.
std::optional<double> parseDecimal(const QString& text);

} // namespace quillmere::PlainText
