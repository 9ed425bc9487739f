/*
 * Turns free text into a date by running a fixed table of patterns over it, each paired with a
 * reader that computes a date from the match. firstDate compares where the matches start and keeps
 * the earliest one that yields a real date. Relative phrases and dates without a year are counted
 * from the day the caller passes in, so no clock is read here. The table is built on first use and
 * shared by later calls.
 */
#include "app/DueDateFinder.h"

#include <QList>
#include <QRegularExpression>

#include <functional>

namespace quillmere::DueDateFinder {

namespace {

using Reader = std::function<std::optional<QDate>(const QRegularExpressionMatch&, const QDate&,
                                                  const QLocale&)>;

// A reader returns none when the text fits the pattern but names no real date, such as 31 April;
// firstDate then tries the pattern's next match.
struct Phrase
{
    QRegularExpression pattern;
    Reader read;
};

// The parentheses form a capturing group, so these names take a number in each pattern they are
// inserted into. The readers' captured() indexes depend on that.
const QString monthNames = QStringLiteral(
    "(january|february|march|april|may|june|july|august|september|october|november|december|"
    "jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)");
const QString weekdayNames =
    QStringLiteral("(monday|tuesday|wednesday|thursday|friday|saturday|sunday)");

// Three letters are enough to tell the months apart: "Sept" becomes "sep" at index 8, so 9. An
// unknown name would give 0, which QDate rejects as a month.
int monthNumber(const QString& name)
{
    static const QStringList prefixes = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return int(prefixes.indexOf(name.left(3).toLower())) + 1;
}

// Counts from Monday as 1 to Sunday as 7, the same numbering as QDate::dayOfWeek, which
// nextWeekday subtracts from it.
int weekdayNumber(const QString& name)
{
    static const QStringList names = {QStringLiteral("monday"),    QStringLiteral("tuesday"),
                                      QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                      QStringLiteral("friday"),    QStringLiteral("saturday"),
                                      QStringLiteral("sunday")};
    return int(names.indexOf(name.toLower())) + 1;
}

// The number of digits decides, not the value: "26" becomes 2026 and "99" becomes 2099, while four
// digits are taken as written.
int fullYear(const QString& text)
{
    const int year = text.toInt();
    return text.size() == 2 ? 2000 + year : year;
}

// A day and month without a year: its next occurrence from today (29 February may be years
// away).
std::optional<QDate> dated(int year, int month, int day, bool yearGiven, const QDate& today)
{
    // A given year is taken literally, even when the date has passed, and today is not looked at.
    if (yearGiven) {
        const QDate date(year, month, day);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    // Eight years cover the longest gap between leap days: from 1 March 2096 the next 29 February
    // is in 2104, as 2100 is no leap year. A day that exists in no year, such as 30 February, runs
    // through the loop and gives none.
    for (int candidate = today.year(); candidate <= today.year() + 8; ++candidate) {
        const QDate date(candidate, month, day);
        if (date.isValid() && date >= today)
            return date;
    }
    return std::nullopt;
}

QDate nextWeekday(const QDate& today, int weekday, bool strictlyAfter)
{
    // Adding 7 keeps the remainder from going negative. On a Wednesday (3), Friday gives (5 - 3 +
    // 7) % 7 = 2 days and Monday gives (1 - 3 + 7) % 7 = 5.
    int days = (weekday - today.dayOfWeek() + 7) % 7;
    if (days == 0 && strictlyAfter)
        days = 7;
    return today.addDays(days);
}

const QList<Phrase>& phrases()
{
    const auto pattern = [](const QString& text) {
        // Unicode properties make \b treat accented letters as part of a word, so a pattern does
        // not match in the middle of one.
        return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    };
    static const QList<Phrase> list = {
        {pattern(QStringLiteral(R"(\b(\d{4})-(\d{1,2})-(\d{1,2})\b)")),
         [](const QRegularExpressionMatch& m, const QDate&, const QLocale&) {
             // The empty date stands in for today, which dated does not read when the year is
             // given.
             return dated(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), true,
                          {});
         }},
        {pattern(QStringLiteral(R"(\b%1\.?\s+(\d{1,2})(?:st|nd|rd|th)?\b(?:,?\s+(\d{4})\b)?)")
                     .arg(monthNames)),
         [](const QRegularExpressionMatch& m, const QDate& today, const QLocale&) {
             // Without a year the third group is empty and converts to 0; hasCaptured tells dated
             // to ignore that 0. "March 2026" alone does not match, because the day must end after
             // one or two digits.
             return dated(m.captured(3).toInt(), monthNumber(m.captured(1)), m.captured(2).toInt(),
                          m.hasCaptured(3), today);
         }},
        {pattern(
             QStringLiteral(R"(\b(\d{1,2})(?:st|nd|rd|th)?\s+(?:of\s+)?%1\b\.?(?:,?\s+(\d{4})\b)?)")
                 .arg(monthNames)),
         [](const QRegularExpressionMatch& m, const QDate& today, const QLocale&) {
             return dated(m.captured(3).toInt(), monthNumber(m.captured(2)), m.captured(1).toInt(),
                          m.hasCaptured(3), today);
         }},
        {pattern(QStringLiteral(R"((?<![\d/])(\d{1,2})/(\d{1,2})(?:/(\d{4}|\d{2}))?(?![\d/]))")),
         [](const QRegularExpressionMatch& m, const QDate& today, const QLocale& locale) {
             // Only the first letter of the locale's short format counts. With "M/d/yy", "3/14" is
             // 14 March; with "dd/MM/yyyy" it would be month 14, which is dropped rather than
             // swapped round.
             const bool monthFirst = locale.dateFormat(QLocale::ShortFormat)
                                         .trimmed()
                                         .startsWith(QLatin1Char('M'), Qt::CaseInsensitive);
             const int first = m.captured(1).toInt();
             const int second = m.captured(2).toInt();
             return dated(m.hasCaptured(3) ? fullYear(m.captured(3)) : 0,
                          monthFirst ? first : second, monthFirst ? second : first,
                          m.hasCaptured(3), today);
         }},
        {pattern(QStringLiteral(R"(\b(today|tonight)\b)")),
         [](const QRegularExpressionMatch&, const QDate& today, const QLocale&) {
             return std::optional<QDate>(today);
         }},
        {pattern(QStringLiteral(R"(\btomorrow\b)")),
         [](const QRegularExpressionMatch&, const QDate& today, const QLocale&) {
             return std::optional<QDate>(today.addDays(1));
         }},
        {pattern(QStringLiteral(R"(\bnext\s+week\b)")),
         [](const QRegularExpressionMatch&, const QDate& today, const QLocale&) {
             return std::optional<QDate>(today.addDays(7));
         }},
        {pattern(QStringLiteral(R"(\b(next\s+)?%1\b)").arg(weekdayNames)),
         [](const QRegularExpressionMatch& m, const QDate& today, const QLocale&) {
             // Group 1 is the optional "next". It matters only on the named day itself: on a
             // Wednesday both "Friday" and "next Friday" are two days away, but on a Friday they
             // give today and a week later.
             return std::optional<QDate>(
                 nextWeekday(today, weekdayNumber(m.captured(2)), m.hasCaptured(1)));
         }},
        {pattern(QStringLiteral(R"(\bend\s+of\s+(?:the\s+)?week\b)")),
         [](const QRegularExpressionMatch&, const QDate& today, const QLocale&) {
             // On a Friday this is today; on a Saturday it is (5 - 6 + 7) % 7 = 6 days ahead.
             return std::optional<QDate>(nextWeekday(today, Qt::Friday, false));
         }},
        {pattern(QStringLiteral(R"(\bend\s+of\s+(?:the\s+)?month\b)")),
         [](const QRegularExpressionMatch&, const QDate& today, const QLocale&) {
             return std::optional<QDate>(QDate(today.year(), today.month(), today.daysInMonth()));
         }},
        {pattern(QStringLiteral(R"(\bin\s+(\d{1,3})\s+(days?|weeks?)\b)")),
         [](const QRegularExpressionMatch& m, const QDate& today, const QLocale&) {
             // The pattern allows at most three digits, so the product stays small: 999 weeks are
             // 6993 days.
             const int count = m.captured(1).toInt();
             const bool weeks = m.captured(2).startsWith(QLatin1Char('w'), Qt::CaseInsensitive);
             return std::optional<QDate>(today.addDays(weeks ? 7 * count : count));
         }},
    };
    return list;
}

} // namespace

std::optional<QDate> firstDate(const QString& text, const QDate& today, const QLocale& locale)
{
    std::optional<QDate> best;
    qsizetype bestStart = -1;
    qsizetype bestLength = 0;
    for (const Phrase& phrase : phrases()) {
        QRegularExpressionMatchIterator matches = phrase.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Matches of one pattern come from left to right, so once one starts behind the best
            // so far, the rest of that pattern cannot win either. A start of -1 means nothing has
            // been found yet.
            if (bestStart >= 0 && match.capturedStart() > bestStart)
                break;
            const std::optional<QDate> date = phrase.read(match, today, locale);
            if (!date)
                continue;
            // The earliest phrase wins; of two starting together, the longer one.
            if (bestStart < 0 || match.capturedStart() < bestStart ||
                match.capturedLength() > bestLength) {
                // Only matches starting at or before the best get this far, so the length test
                // decides just between equal starts, and on equal length the earlier table entry
                // stays. In "Friday or March 20", the month pattern first sets the start to 10,
                // then the weekday at 0 replaces it.
                best = date;
                bestStart = match.capturedStart();
                bestLength = match.capturedLength();
            }
            // The pattern's first readable match is its earliest, so its later ones need no look.
            break;
        }
    }
    return best;
}

} // namespace quillmere::DueDateFinder
