#pragma once

#include "app/UpcomingMeeting.h"
#include "records/CallSession.h"

#include <QList>
#include <QString>

namespace quillmere::UpcomingSectionLogic {

inline constexpr char connectText[] = "Connect Calendar to see who's coming up next";
inline constexpr char headingText[] = "Upcoming";

// Without calendar access the section asks for it; with access it lists the calls, or is absent
// when there are none.
enum class Form { connect, cards, absent };
Form formFor(bool calendarAccessGranted, bool hasUpcomingMeetings);

// The account's name, else the person's, else the event title.
QString cardName(const UpcomingMeeting& meeting);
// "building.2" whenever an account is matched, else "person".
QString cardSymbol(const UpcomingMeeting& meeting);
// "1 past call", "2 past calls"; nothing for none.
QString pastCallsText(qsizetype count);

} // namespace quillmere::UpcomingSectionLogic
