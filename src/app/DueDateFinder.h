#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace quillmere {

// Finds the first date in the free-text due date that the summary writes for an action item.
// It knows, in English:
//   ISO dates                          "2026-03-14"
//   month names, full or short         "March 14, 2026", "Mar 14", "14 March 2026", "14th of May"
//   numeric dates in the locale's order "3/14/2026", "3/14" (day first unless the locale's
//                                      short date starts with the month)
//   "today", "tonight", "tomorrow", "next week" (a week from today)
//   weekdays                           "Friday" (the next Friday, today included),
//                                      "next Friday" (strictly after today)
//   "end of (the) week" (the coming Friday), "end of (the) month"
//   "in 3 days", "in 2 weeks"
// A date without a year is its next occurrence from today. Times are ignored; the earliest
// phrase in the text wins.
namespace DueDateFinder {

std::optional<QDate> firstDate(const QString& text, const QDate& today,
                               const QLocale& locale = QLocale());

} // namespace DueDateFinder
} // namespace quillmere
