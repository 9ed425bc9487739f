/*
 * Pins down which date is read from free text and which texts yield none. Both tests fix today at
 * 10 March 2026 and pass the locale in, so results don't depend on the machine's clock or
 * settings.
 */
#include "app/DueDateFinder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

TEST(DueDateFinder, ReadsThePhrasingsOfSummaries)
{
    const QDate today(2026, 3, 10); // a Tuesday
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    // Dates without a year mean the next such day, today included: "Mar 14" stays in 2026, while
    // "Feb 29" waits for the leap year 2028. A bare "tuesday" is today, "next Tuesday" a week
    // later.
    const struct
    {
        const char* text;
        // Decides the order of numeric dates: in the UK "4/3" is 4 March, already past, hence
        // 2027.
        QLocale locale;
        QDate expected;
    } cases[] = {
        {"2026-03-14", us, {2026, 3, 14}},
        {"by 2027-1-5 at noon", us, {2027, 1, 5}},
        {"March 14, 2026", us, {2026, 3, 14}},
        {"14 March 2026", us, {2026, 3, 14}},
        {"the 14th of May", us, {2026, 5, 14}},
        {"Mar 14", us, {2026, 3, 14}},
        {"mar. 2nd", us, {2027, 3, 2}}, // already past this year
        {"14 Mar", us, {2026, 3, 14}},
        {"Sept 30", us, {2026, 9, 30}},
        {"3/14/2026", us, {2026, 3, 14}},
        {"3/14", us, {2026, 3, 14}},
        {"14/3/26", uk, {2026, 3, 14}},
        {"4/3", uk, {2027, 3, 4}},
        {"today", us, {2026, 3, 10}},
        {"Tonight", us, {2026, 3, 10}},
        {"tomorrow at 3pm", us, {2026, 3, 11}},
        {"next week", us, {2026, 3, 17}},
        {"Friday", us, {2026, 3, 13}},
        {"by tuesday", us, {2026, 3, 10}},
        {"next Tuesday", us, {2026, 3, 17}},
        {"end of the week", us, {2026, 3, 13}},
        {"End of month", us, {2026, 3, 31}},
        {"in 3 days", us, {2026, 3, 13}},
        {"in 2 weeks", us, {2026, 3, 24}},
        // The earliest phrase wins, whatever its kind.
        {"Friday, or March 20 at the latest", us, {2026, 3, 13}},
        {"before 3/20, ideally tomorrow", us, {2026, 3, 20}},
        {"Feb 29", us, {2028, 2, 29}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DueDateFinder::firstDate(c.text, today, c.locale), c.expected);
    }
}

TEST(DueDateFinder, FindsNothingWithoutARecognisableDate)
{
    const QDate today(2026, 3, 10);
    // Impossible days are rejected, not rolled over into March. "mayday" and "Fridays" show that a
    // month or weekday inside a longer word doesn't count, and "1/2/3" isn't cut down to "1/2".
    for (const char* text : {"", "ASAP", "soon", "Q3", "after the board meeting", "version 1/2/3",
                             "2026-02-30", "February 30, 2026", "13/45", "mayday", "Fridays"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(
            DueDateFinder::firstDate(text, today, QLocale(QLocale::English, QLocale::UnitedStates)),
            std::nullopt);
    }
}

} // namespace
