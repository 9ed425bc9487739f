/*
 * Narrows calendar events down to calls and ties them to stored records. An event that passes
 * qualifies() has its addresses collected by attendeeEmails(), and match() looks those up, first
 * as persons and then by domain. The functions keep no state between calls apart from the compiled
 * link pattern.
 */
#include "app/UpcomingMeetingMatcher.h"

#include "records/AccountStore.h"

#include <QRegularExpression>
#include <QSet>

namespace quillmere::UpcomingMeetingMatcher {

namespace {

// Join links of Zoom, Google Meet, Microsoft Teams (work and personal), Webex and Amazon Chime.
const QRegularExpression& conferenceLinkPattern()
{
    // Unanchored, so a host with a prefix, such as "us02web.zoom.us", matches anywhere in the
    // text.
    static const QRegularExpression pattern(
        QStringLiteral(R"((zoom\.us|meet\.google\.com|teams\.microsoft\.com|teams\.live\.com|)"
                       R"(webex\.com|chime\.aws))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

bool qualifies(const CalendarEvent& event)
{
    if (event.isAllDay)
        return false;
    for (const CalendarAttendee& attendee : event.attendees) {
        if (attendee.isCurrentUser) {
            if (attendee.status == ParticipantStatus::declined)
                return false;
            // Only the first attendee marked as the user decides.
            break;
        }
    }
    // Another attendee is enough, whatever their answer; the link search below is for events that
    // list nobody else.
    for (const CalendarAttendee& attendee : event.attendees) {
        if (!attendee.isCurrentUser)
            return true;
    }
    QStringList parts;
    if (event.location)
        parts.append(*event.location);
    if (event.notes)
        parts.append(*event.notes);
    if (event.url)
        parts.append(event.url->toString());
    // The space keeps the end of one field and the start of the next from forming a link together.
    const QString text = parts.join(QLatin1Char(' '));
    return !text.isEmpty() && conferenceLinkPattern().match(text).hasMatch();
}

QStringList attendeeEmails(const CalendarEvent& event)
{
    QStringList emails;
    for (const CalendarAttendee& attendee : event.attendees) {
        // QUrl writes the scheme in lower case, so "MAILTO:" counts as well.
        if (attendee.isCurrentUser || attendee.url.scheme() != QLatin1String("mailto"))
            continue;
        emails.append(attendee.url.toString().remove(QStringLiteral("mailto:")));
    }
    return emails;
}

Match match(const QStringList& attendeeEmails, const AccountStore& accountStore)
{
    QSet<QString> addresses;
    for (const QString& email : attendeeEmails)
        addresses.insert(email.toLower());
    if (addresses.isEmpty())
        return {};

    // The store's order decides between several matches, not the order of the attendees.
    for (const Contact& contact : accountStore.contacts()) {
        if (contact.email && addresses.contains(contact.email->toLower()))
            return {accountStore.account(contact.accountID), contact};
    }

    QSet<QString> domains;
    for (const QString& address : std::as_const(addresses)) {
        const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (pieces.size() == 2)
            domains.insert(pieces.at(1).toLower());
    }
    if (domains.isEmpty())
        return {};
    for (const Account& account : accountStore.accounts()) {
        for (const QString& domain : account.knownDomains) {
            // Whole domains are compared: "mail.example.com" does not match a known "example.com".
            if (domains.contains(domain.toLower()))
                return {account, std::nullopt};
        }
    }
    return {};
}

} // namespace quillmere::UpcomingMeetingMatcher
