#pragma once

#include <QDateTime>
#include <QString>

namespace quillmere::DateStyles {

// The localized date and time lengths the screens and exports ask for, as the desktop's
// Unicode CLDR data writes them ("Mar 5, 2026", "9:30 AM").
enum class Style { none, shortForm, mediumForm, longForm };

// `time` in the default locale (QLocale()) and the system time zone. A date style of none leaves
// the date out, a time style of none the time.
QString format(const QDateTime& time, Style date, Style timeOfDay);
// The same for a date kept as seconds since 2001-01-01T00:00:00Z.
QString formatReference(double secondsSinceReference, Style date, Style timeOfDay);

} // namespace quillmere::DateStyles
