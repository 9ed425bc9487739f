/*
 * Formats a moment as short text through ICU's C date API, and falls back to Qt's own short format
 * when ICU reports an error. Both public functions go through one helper and differ only in the
 * date style they pass.
 */
#include "ui/shell/DateText.h"

#include "platform/DateStyles.h"

#include <QLocale>

#include <unicode/udat.h>

namespace quillmere::DateText {

namespace {

QString format(const QDateTime& moment, UDateFormatStyle dateStyle, const QString& locale)
{
    const QByteArray name = DateStyles::icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* formatter =
        udat_open(UDAT_SHORT, dateStyle, name.constData(), nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status))
        return QLocale().toString(moment, QLocale::ShortFormat);
    // Counted in UTF-16 units, not bytes. A longer result sets an overflow error in status, which
    // the check below turns into the Qt fallback.
    UChar buffer[128];
    const int32_t length = udat_format(formatter, UDate(moment.toMSecsSinceEpoch()), buffer,
                                       int32_t(std::size(buffer)), nullptr, &status);
    // Closed before status is read, so the failure path frees the formatter too.
    udat_close(formatter);
    if (U_FAILURE(status))
        return QLocale().toString(moment, QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace

QString shortTime(const QDateTime& moment, const QString& locale)
{
    return format(moment, UDAT_NONE, locale);
}

QString shortDateTime(const QDateTime& moment, const QString& locale)
{
    return format(moment, UDAT_SHORT, locale);
}

} // namespace quillmere::DateText
