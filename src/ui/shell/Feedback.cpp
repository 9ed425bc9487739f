/*
 * Prepares a feedback mail as a mailto URL and leaves the opening of it to the caller. The body is
 * put together from version, system name and memory size, then joined with the stored or default
 * address.
 */
#include "ui/shell/Feedback.h"

#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrlQuery>

#include <cmath>

namespace quillmere::Feedback {

qint64 memoryFigure(quint64 bytes)
{
    // Divides by 2^30: 16,500,000,000 bytes are about 15.37 and read 15.
    return std::llround(double(bytes) / 1073741824.0);
}

QString body(const QString& version, const QString& systemName, quint64 memoryBytes)
{
    const QString separator = QStringLiteral(" \u00b7 ");
    return QStringLiteral(
               "Please do not include recordings, full transcripts, confidential information or "
               "credentials. Nothing is sent until you send the email.\n\nWhat would you like to "
               "tell us? Anything helps: what worked, what didn't, what you'd want next.\n\n\n\n"
               "---\nQuillmere ") +
           (version.isEmpty() ? QStringLiteral("?") : version) + separator + systemName +
           separator + QString::number(memoryFigure(memoryBytes)) + QStringLiteral(" GB memory");
}

QUrl url(const QString& address, const QString& body)
{
    QUrl result;
    result.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the address as plain text, so a percent sign in it is a literal character
    // and not the start of an escape.
    result.setPath(address, QUrl::DecodedMode);
    // Encoded by hand so that every reserved character of the text ("&", "=", "+", "#") stays
    // part of the value for any mail program.
    const auto encode = [](const QString& value) {
        // The encoding works on UTF-8 and yields ASCII alone (the middle dot becomes %C2%B7), so
        // fromLatin1 loses nothing.
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    result.setQuery(QStringLiteral("subject=") + encode(QStringLiteral("Quillmere feedback")) +
                        QStringLiteral("&body=") + encode(body),
                    QUrl::StrictMode);
    return result;
}

QString systemName()
{
    return QSysInfo::prettyProductName();
}

QUrl message(quint64 memoryBytes)
{
    const QString address =
        Preferences::stringValue(QLatin1String(addressKey)).value_or(QLatin1String(defaultAddress));
    return url(address, body(QCoreApplication::applicationVersion(), systemName(), memoryBytes));
}

} // namespace quillmere::Feedback
