/*
 * Finds the user among calendar attendees by comparing their mailto addresses with a stored list.
 * isOwn strips the scheme from the attendee only, so the list should come from load, which has
 * already cleaned its entries.
 */
#include "app/OwnEmailAddresses.h"

#include "platform/Preferences.h"

namespace quillmere::OwnEmailAddresses {

namespace {

QString withoutScheme(QString address)
{
    address = address.trimmed();
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7).trimmed();
    return address;
}

} // namespace

QStringList load()
{
    QStringList addresses;
    for (const QString& stored : Preferences::stringList(preferenceKey).value_or(QStringList{})) {
        const QString address = withoutScheme(stored);
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

bool isOwn(const QUrl& attendee, const QStringList& addresses)
{
    // Attendees identified by another kind of URL never count as the user.
    if (addresses.isEmpty() || attendee.scheme() != QLatin1String("mailto"))
        return false;
    const QString address = withoutScheme(attendee.toString());
    for (const QString& own : addresses) {
        if (address.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void markCurrentUser(QList<CalendarEvent>& events, const QStringList& addresses)
{
    for (CalendarEvent& event : events) {
        // Written for each attendee, so an earlier true is cleared once the address is no longer
        // listed.
        for (CalendarAttendee& attendee : event.attendees)
            attendee.isCurrentUser = isOwn(attendee.url, addresses);
    }
}

} // namespace quillmere::OwnEmailAddresses
