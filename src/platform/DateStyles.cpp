/*
 * Turns points in time into localized text through ICU's C date API. Both public formatters reduce
 * their input to milliseconds since 1970 and meet in formatMilliseconds(), which borrows a
 * formatter from a per-thread cache and falls back to ISO text when none can be opened. The cache
 * key carries the current locale and zone, so a change of the default locale or of TZ leads to
 * another formatter.
 */
#include "platform/DateStyles.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <memory>
#include <optional>

namespace quillmere::DateStyles {

namespace {

// The 11323 days from 1970-01-01 to 2001-01-01 UTC, at 86400000 ms each.
constexpr double referenceDateOffsetMs = 978307200000.0;

UDateFormatStyle icuStyle(Style style)
{
    switch (style) {
    case Style::none:
        return UDAT_NONE;
    case Style::shortForm:
        return UDAT_SHORT;
    case Style::mediumForm:
        return UDAT_MEDIUM;
    case Style::longForm:
        return UDAT_LONG;
    }
    return UDAT_NONE;
}

struct FormatterCloser
{
    void operator()(UDateFormat* format) const { udat_close(format); }
};
using Formatter = std::unique_ptr<UDateFormat, FormatterCloser>;

// Finding the system zone reads files; it is looked up again only when TZ changes.
QByteArray systemZone()
{
    thread_local std::optional<QByteArray> environment;
    thread_local QByteArray zone;
    const QByteArray now = qgetenv("TZ");
    // The optional tells the first call from an unset TZ, which reads as an empty value.
    if (!environment || *environment != now) {
        environment = now;
        zone = QTimeZone::systemTimeZoneId();
    }
    return zone;
}

// Opening a formatter loads locale data; lists of many meetings format thousands of dates, so
// each combination of styles, locale and zone is opened once per thread.
UDateFormat* formatterFor(Style date, Style timeOfDay)
{
    const QString locale = QString::fromLatin1(icuLocale());
    const QByteArray zone = systemZone();
    // A mediumForm date without a time, in en_US and UTC, gives "2/0/en_US/UTC".
    const QString key = QString::number(int(date)) + QLatin1Char('/') +
                        QString::number(int(timeOfDay)) + QLatin1Char('/') + locale +
                        QLatin1Char('/') + QString::fromUtf8(zone);
    // The cache owns the formatters, so callers must not close the pointer they get.
    thread_local QHash<QString, std::shared_ptr<UDateFormat>> formatters;
    if (const auto found = formatters.constFind(key); found != formatters.cend())
        return found->get();

    const QString zoneText = QString::fromUtf8(zone.isEmpty() ? QByteArray("UTC") : zone);
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style before the date style, the reverse of this function's parameters.
    UDateFormat* opened =
        udat_open(icuStyle(timeOfDay), icuStyle(date), locale.toUtf8().constData(),
                  reinterpret_cast<const UChar*>(zoneText.utf16()), int32_t(zoneText.size()),
                  nullptr, 0, &status);
    // A failed open is not cached, so the next call tries again.
    if (U_FAILURE(status)) {
        if (opened)
            udat_close(opened);
        return nullptr;
    }
    std::shared_ptr<UDateFormat> shared(opened, FormatterCloser());
    formatters.insert(key, shared);
    return opened;
}

QString formatMilliseconds(double msSinceEpoch, Style date, Style timeOfDay)
{
    if (date == Style::none && timeOfDay == Style::none)
        return {};
    UDateFormat* formatter = formatterFor(date, timeOfDay);
    if (!formatter) {
        // ICU without data for the locale: the ISO form still tells the user when.
        return QDateTime::fromMSecsSinceEpoch(qint64(msSinceEpoch)).toString(Qt::ISODate);
    }
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(formatter, msSinceEpoch, buffer, 128, nullptr, &status);
    // ICU returns the needed length even when 128 units are too few, so a second call can fill a
    // string of exactly that size. The status is reset first because ICU calls do nothing when
    // handed a failure. Having no room for a terminator is only a warning, which U_SUCCESS
    // accepts.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        QString text(length, Qt::Uninitialized);
        status = U_ZERO_ERROR;
        udat_format(formatter, msSinceEpoch, reinterpret_cast<UChar*>(text.data()), length, nullptr,
                    &status);
        return U_SUCCESS(status) ? text : QString();
    }
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace

QByteArray icuLocale(const QString& name)
{
    const QString qtName = name.isEmpty() ? QLocale().name() : name;
    if (qtName == u"C" || qtName == u"POSIX")
        return QByteArrayLiteral("en_US");
    return qtName.toUtf8();
}

QString format(const QDateTime& time, Style date, Style timeOfDay)
{
    return formatMilliseconds(double(time.toMSecsSinceEpoch()), date, timeOfDay);
}

QString formatReference(double secondsSinceReference, Style date, Style timeOfDay)
{
    // Zero seconds gives 978307200000 ms; 86400 seconds gives 978393600000, one day later.
    return formatMilliseconds(secondsSinceReference * 1000.0 + referenceDateOffsetMs, date,
                              timeOfDay);
}

} // namespace quillmere::DateStyles
