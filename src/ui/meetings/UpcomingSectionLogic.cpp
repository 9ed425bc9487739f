#include "ui/meetings/UpcomingSectionLogic.h"

#include <QLocale>

namespace quillmere::UpcomingSectionLogic {

Form formFor(bool calendarAccessGranted, bool hasUpcomingMeetings)
{
    if (!calendarAccessGranted)
        return Form::connect;
    return hasUpcomingMeetings ? Form::cards : Form::absent;
}

QString cardName(const UpcomingMeeting& meeting)
{
    if (meeting.account)
        return meeting.account->name;
    if (meeting.contact)
        return meeting.contact->name;
    return meeting.title;
}

QString cardSymbol(const UpcomingMeeting& meeting)
{
    return meeting.account ? QStringLiteral("building.2") : QStringLiteral("person");
}

QString pastCallsText(qsizetype count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 past call");
    return QLocale().toString(qlonglong(count)) + QStringLiteral(" past calls");
}

} // namespace quillmere::UpcomingSectionLogic
