#pragma once

#include <QByteArray>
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

// The ICU locale that formats as the Qt locale `name` does (QLocale()'s when empty). Qt's "C"
// locale, which LANG=C.UTF-8 gives, writes American English; ICU would read "C" as its root
// locale, with ISO-like dates and "1 minutes ago".
QByteArray icuLocale(const QString& name = {});

} // namespace quillmere::DateStyles
