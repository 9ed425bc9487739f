#include "platform/calendar/EventSeries.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTime>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <limits>

namespace quillmere {

Q_LOGGING_CATEGORY(lcCalendar, "quillmere.calendar")

namespace {

bool isUsable(const icaltimetype& t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return false;
    if (t.year < 1 || t.year > 9999 || !QDate(t.year, t.month, t.day).isValid())
        return false;
    return t.is_date || QTime::isValid(t.hour, t.minute, qMin(t.second, 59));
}

// The system's rules for a zone whose TZID names a zone of the system's zone database. Clients
// such as khal embed a VTIMEZONE that holds only the transitions near the event's start; read
// alone it puts the occurrences after a later clock change an hour off. An embedded zone whose
// name the system does not know is used as written.
std::optional<QTimeZone> systemZone(const icaltimezone* zone)
{
    if (!zone || zone == icaltimezone_get_utc_timezone())
        return std::nullopt;
    const char* rawId = icaltimezone_get_tzid(const_cast<icaltimezone*>(zone));
    QByteArray id(rawId ? rawId : "");
    // libical names the zones it looks up in its own list this way.
    for (const char* prefix : {"/freeassociation.sourceforge.net/", "Tzfile/"}) {
        if (id.startsWith(prefix))
            id = id.mid(qstrlen(prefix));
    }
    thread_local QHash<QByteArray, std::optional<QTimeZone>> known;
    if (const auto found = known.constFind(id); found != known.cend())
        return *found;
    std::optional<QTimeZone> system;
    // Qt takes any text as a POSIX rule ("Foo" is a zone at UTC); only a name of the database
    // (a file under zoneinfo, links such as US/Eastern included) counts.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
    if (QTimeZone::isTimeZoneIdAvailable(id) ||
        (name.match(QString::fromLatin1(id)).hasMatch() &&
         QFileInfo(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(id)).isFile())) {
        QTimeZone candidate(id);
        if (candidate.isValid())
            system = candidate;
    }
    known.insert(id, system);
    return system;
}

// Floating times and dates are the user's local time; the others carry their zone (the
// system's rules when it knows the zone's name, else a VTIMEZONE of the file).
qint64 toSeconds(const icaltimetype& t)
{
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0), Qt::LocalTime)
            .toSecsSinceEpoch();
    const QTime time(t.hour, t.minute, qMin(t.second, 59));
    if (t.zone) {
        if (const std::optional<QTimeZone> zone = systemZone(t.zone))
            return QDateTime(QDate(t.year, t.month, t.day), time, *zone).toSecsSinceEpoch();
        return icaltime_as_timet_with_zone(t, t.zone);
    }
    return QDateTime(QDate(t.year, t.month, t.day), time, Qt::LocalTime).toSecsSinceEpoch();
}

// A moment written the way `like` is written (date or date-time, same zone).
icaltimetype fromSeconds(qint64 seconds, const icaltimetype& like)
{
    std::optional<QTimeZone> zone;
    if (like.zone && !like.is_date) {
        zone = systemZone(like.zone);
        if (!zone)
            return icaltime_from_timet_with_zone(seconds, 0, like.zone);
    }
    const QDateTime local = zone ? QDateTime::fromSecsSinceEpoch(seconds, *zone)
                                 : QDateTime::fromSecsSinceEpoch(seconds);
    icaltimetype t = like.is_date ? icaltime_null_date() : icaltime_null_time();
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    if (!like.is_date) {
        t.hour = local.time().hour();
        t.minute = local.time().minute();
        t.second = local.time().second();
    }
    if (zone)
        t.zone = like.zone;
    return t;
}

// A wall-clock time as one number that orders like the time: days since the Julian epoch and
// seconds of the day. A moment's wall clock at UTC is the same kind of number.
qint64 wallClock(const icaltimetype& t)
{
    const qint64 day = QDate(t.year, t.month, t.day).toJulianDay() * 86400;
    return t.is_date ? day : day + t.hour * 3600 + t.minute * 60 + qMin(t.second, 59);
}

constexpr qint64 epochWallClock = 2440588LL * 86400; // 1970-01-01 at 00:00

qint64 wallClockOfMoment(qint64 seconds)
{
    return epochWallClock + seconds;
}

// The wall-clock time written the way `like` is written (date or date-time, same zone).
icaltimetype fromWallClock(qint64 wall, const icaltimetype& like)
{
    const QDate date = QDate::fromJulianDay(wall / 86400);
    icaltimetype t = like.is_date ? icaltime_null_date() : icaltime_null_time();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    if (!like.is_date) {
        const int seconds = static_cast<int>(wall % 86400);
        t.hour = seconds / 3600;
        t.minute = seconds / 60 % 60;
        t.second = seconds % 60;
    }
    t.zone = like.zone;
    return t;
}

// How far a wall clock can be from UTC at most: offsets are written with two digits of hours.
constexpr qint64 zoneSlack = 5 * 86400;

qint64 localMidnightAfterDays(qint64 start, qint64 days)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(start).date().addDays(days);
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

std::optional<QString> text(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property)
        return std::nullopt;
    const char* value = icalproperty_get_value_as_string(property);
    return QString::fromUtf8(value ? value : "");
}

// libical drops a property written without a value and leaves a note in its place; such a
// property is present and empty.
bool writtenEmpty(icalcomponent* event, icalproperty_kind kind)
{
    const QByteArray note =
        QByteArray("No value for ") + icalproperty_kind_to_string(kind) + " property.";
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        if (text && QByteArray(text).startsWith(note))
            return true;
    }
    return false;
}

// icalproperty_get_value_as_string keeps the text escapes; the typed getters undo them.
std::optional<QString> plainText(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property)
        return writtenEmpty(event, kind) ? std::optional<QString>(QString()) : std::nullopt;
    icalvalue* value = icalproperty_get_value(property);
    if (!value || icalvalue_isa(value) != ICAL_TEXT_VALUE)
        return text(event, kind);
    const char* plain = icalvalue_get_text(value);
    return QString::fromUtf8(plain ? plain : "");
}

ParticipantStatus participantStatus(icalproperty* attendee)
{
    icalparameter* parameter = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    if (!parameter)
        return ParticipantStatus::unknown;
    switch (icalparameter_get_partstat(parameter)) {
    case ICAL_PARTSTAT_NEEDSACTION:
        return ParticipantStatus::pending;
    case ICAL_PARTSTAT_ACCEPTED:
        return ParticipantStatus::accepted;
    case ICAL_PARTSTAT_DECLINED:
        return ParticipantStatus::declined;
    case ICAL_PARTSTAT_TENTATIVE:
        return ParticipantStatus::tentative;
    case ICAL_PARTSTAT_DELEGATED:
        return ParticipantStatus::delegated;
    default:
        return ParticipantStatus::unknown;
    }
}

std::optional<icaltimetype> dateTimeOf(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property)
        return std::nullopt;
    const icaltimetype t = icalproperty_get_datetime_with_component(property, event);
    if (!isUsable(t))
        return std::nullopt;
    return t;
}

bool hasByParts(const icalrecurrencetype& rule)
{
    return rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_month[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// A value written twice in a BY list counts once, as in a set. libical counts it twice: with
// BYSETPOS it then finds no day in any month, searches to its last year inside one call and
// gives up on the rule.
template <std::size_t size> void dropRepeats(short (&list)[size])
{
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < size && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (std::find(list, list + kept, list[i]) == list + kept)
            list[kept++] = list[i];
    }
    std::fill(list + kept, list + i, short(ICAL_RECURRENCE_ARRAY_MAX));
}

icalrecurrencetype withoutRepeats(icalrecurrencetype rule)
{
    dropRepeats(rule.by_second);
    dropRepeats(rule.by_minute);
    dropRepeats(rule.by_hour);
    dropRepeats(rule.by_day);
    dropRepeats(rule.by_month_day);
    dropRepeats(rule.by_year_day);
    dropRepeats(rule.by_week_no);
    dropRepeats(rule.by_month);
    dropRepeats(rule.by_set_pos);
    return rule;
}

template <std::size_t size> QList<int> listed(const short (&list)[size])
{
    QList<int> values;
    for (std::size_t i = 0; i < size && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        values.append(list[i]);
    return values;
}

// Times a day a daily or longer rule may list. libical tries every listed time of every day
// while it searches for the next match, so long lists make each search long.
constexpr qsizetype maxTimesPerDay = 24;

qsizetype timesPerDay(const icalrecurrencetype& rule)
{
    return qMax<qsizetype>(listed(rule.by_hour).size(), 1) *
           qMax<qsizetype>(listed(rule.by_minute).size(), 1) *
           qMax<qsizetype>(listed(rule.by_second).size(), 1);
}

// Qt's number of a weekday (1 = Monday); weeks start on Monday unless a rule says otherwise.
int qtWeekday(icalrecurrencetype_weekday weekday)
{
    if (weekday == ICAL_NO_WEEKDAY)
        return 1;
    return weekday == ICAL_SUNDAY_WEEKDAY ? 7 : weekday - 1;
}

// A day-of-month or day-of-year counted from the end when negative.
bool matchesOrdinal(const QList<int>& values, int value, int count)
{
    for (int wanted : values) {
        if (wanted == value || (wanted < 0 && count + wanted + 1 == value))
            return true;
    }
    return values.isEmpty();
}

// The first day of week 1 of `year`: weeks start on `weekStart` (Qt's 1 = Monday), and week 1
// is the first with at least four days of the year, so the one holding 4 January.
QDate firstWeekStart(int year, int weekStart)
{
    const QDate fourth(year, 1, 4);
    return fourth.addDays(-((fourth.dayOfWeek() - weekStart + 7) % 7));
}

// Whether the rule's day parts can match any day of the 28 years from `from`, a span that
// holds every combination of weekday and leap year. The parts are read loosely (a BYDAY
// position is ignored), so a rule refused here can never match.
bool datePartsCanMatch(const icalrecurrencetype& rule, int from)
{
    const QList<int> months = listed(rule.by_month);
    const QList<int> monthDays = listed(rule.by_month_day);
    const QList<int> yearDays = listed(rule.by_year_day);
    const QList<int> weeks = listed(rule.by_week_no);
    if (monthDays.isEmpty() && yearDays.isEmpty() && weeks.isEmpty())
        return true;
    QSet<int> weekdays;
    for (int day : listed(rule.by_day))
        weekdays.insert(qtWeekday(icalrecurrencetype_day_day_of_week(static_cast<short>(day))));
    const int weekStart = qtWeekday(rule.week_start);

    const QDate last(from + 27, 12, 31);
    for (QDate day(from, 1, 1); day <= last; day = day.addDays(1)) {
        if (!months.isEmpty() && !months.contains(day.month()))
            continue;
        if (!weekdays.isEmpty() && !weekdays.contains(day.dayOfWeek()))
            continue;
        if (!matchesOrdinal(monthDays, day.day(), day.daysInMonth()) ||
            !matchesOrdinal(yearDays, day.dayOfYear(), day.daysInYear()))
            continue;
        if (!weeks.isEmpty()) {
            int weekYear = day.year();
            if (day >= firstWeekStart(weekYear + 1, weekStart))
                ++weekYear;
            else if (day < firstWeekStart(weekYear, weekStart))
                --weekYear;
            const QDate first = firstWeekStart(weekYear, weekStart);
            const int week = static_cast<int>(first.daysTo(day) / 7) + 1;
            const int weeksInYear =
                static_cast<int>(first.daysTo(firstWeekStart(weekYear + 1, weekStart)) / 7);
            if (!matchesOrdinal(weeks, week, weeksInYear))
                continue;
        }
        return true;
    }
    return false;
}

// The candidate days of one month or one year, read the way libical expands a monthly or a
// yearly rule before it adds the times: the month, week, year-day and month-day parts filter
// the days, BYDAY picks weekdays (an ordinal counts within the month when the rule is monthly
// or names months, else within the year), a rule without day parts takes DTSTART's day, and
// BYSETPOS then picks among the days left.
class PeriodDays
{
public:
    PeriodDays(const icalrecurrencetype& rule, const icaltimetype& dtstart)
        : months_(listed(rule.by_month)), monthDays_(listed(rule.by_month_day)),
          yearDays_(listed(rule.by_year_day)), weeks_(listed(rule.by_week_no)),
          weekStart_(qtWeekday(rule.week_start)), monthly_(rule.freq == ICAL_MONTHLY_RECURRENCE),
          start_(dtstart.year, dtstart.month, dtstart.day)
    {
        for (int day : listed(rule.by_day))
            weekdays_.append(
                {icalrecurrencetype_day_position(static_cast<short>(day)),
                 qtWeekday(icalrecurrencetype_day_day_of_week(static_cast<short>(day)))});
        // A set holds as many days as its smallest listed position asks for at least.
        needed_ = 1;
        const QList<int> positions = listed(rule.by_set_pos);
        if (!positions.isEmpty()) {
            needed_ = std::numeric_limits<int>::max();
            for (int position : positions) {
                if (position != 0)
                    needed_ = qMin(needed_, qAbs(position));
            }
        }
        noDayParts_ =
            monthDays_.isEmpty() && yearDays_.isEmpty() && weeks_.isEmpty() && weekdays_.isEmpty();
    }

    // Whether the month (`month` 1 to 12) or, for a yearly rule, the year holds a day the rule
    // picks.
    bool picksAny(int year, int month) const
    {
        const QDate yearStart(year, 1, 1);
        const int daysInYear = yearStart.daysInYear();
        const int yearStartWeekday = yearStart.dayOfWeek();
        // Where week 1 of the year before, this year, and the two after start, in days since
        // 1 January.
        std::array<int, 4> weekOnes{};
        if (!weeks_.isEmpty()) {
            for (int i = 0; i < 4; ++i)
                weekOnes[i] =
                    static_cast<int>(yearStart.daysTo(firstWeekStart(year - 1 + i, weekStart_)));
        }
        const int firstMonth = monthly_ ? month : 1;
        const int lastMonth = monthly_ ? month : 12;
        int found = 0;
        for (int m = firstMonth; m <= lastMonth; ++m) {
            if (!months_.isEmpty() && !months_.contains(m))
                continue;
            const QDate monthStart(year, m, 1);
            const int daysInMonth = monthStart.daysInMonth();
            const int monthOffset = monthStart.dayOfYear() - 1; // days before the month
            for (int day = 1; day <= daysInMonth; ++day) {
                const int yearDay = monthOffset + day; // 1-based
                const int weekday = (yearStartWeekday - 1 + yearDay - 1) % 7 + 1;
                if (!picks(day, daysInMonth, yearDay, daysInYear, weekday, m, weekOnes))
                    continue;
                if (++found >= needed_)
                    return true;
            }
        }
        return false;
    }

private:
    bool picks(int day, int daysInMonth, int yearDay, int daysInYear, int weekday, int month,
               const std::array<int, 4>& weekOnes) const
    {
        if (noDayParts_)
            return day == start_.day() &&
                   (monthly_ || !months_.isEmpty() || month == start_.month());
        if (!matchesOrdinal(monthDays_, day, daysInMonth) ||
            !matchesOrdinal(yearDays_, yearDay, daysInYear))
            return false;
        if (!weeks_.isEmpty()) {
            // A day belongs to the week-numbering year whose week 1 it follows.
            const int offset = yearDay - 1;
            const int weekYear = offset >= weekOnes[2] ? 2 : offset < weekOnes[1] ? 0 : 1;
            const int week = (offset - weekOnes[weekYear]) / 7 + 1;
            const int weeksInYear = (weekOnes[weekYear + 1] - weekOnes[weekYear]) / 7;
            if (!matchesOrdinal(weeks_, week, weeksInYear))
                return false;
            // Weeks alone take DTSTART's weekday.
            if (weekdays_.isEmpty() && monthDays_.isEmpty() && yearDays_.isEmpty() &&
                weekday != start_.dayOfWeek())
                return false;
        }
        if (weekdays_.isEmpty())
            return true;
        const bool inMonth = monthly_ || !months_.isEmpty();
        const int index = inMonth ? day : yearDay;
        const int count = inMonth ? daysInMonth : daysInYear;
        for (const auto& [ordinal, wanted] : weekdays_) {
            if (wanted != weekday)
                continue;
            if (ordinal == 0 || (ordinal > 0 && (index - 1) / 7 + 1 == ordinal) ||
                (ordinal < 0 && (count - index) / 7 + 1 == -ordinal))
                return true;
        }
        return false;
    }

    QList<int> months_, monthDays_, yearDays_, weeks_;
    QList<std::pair<int, int>> weekdays_; // (ordinal, Qt weekday)
    int weekStart_;
    bool monthly_;
    QDate start_;
    int needed_ = 1;
    bool noDayParts_ = true;
};
// Where a moment lies among a rule's candidates: its day for daily and weekly rules, its month
// or year for monthly and yearly ones. Sub-daily rules count each match as one step.
qint64 candidateIndex(icalrecurrencetype_frequency frequency, const icaltimetype& t)
{
    switch (frequency) {
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
        return QDate(t.year, t.month, t.day).toJulianDay();
    case ICAL_MONTHLY_RECURRENCE:
        return qint64(t.year) * 12 + t.month;
    case ICAL_YEARLY_RECURRENCE:
        return t.year;
    default:
        return 0;
    }
}

// Steps after which a monthly or yearly rule's periods repeat: weekdays and leap years repeat
// every 28 years (from 1901 to 2099), so the months or years a rule visits, INTERVAL apart,
// come round again within 336 months or 28 years.
constexpr int monthsInCycle = 28 * 12;
constexpr int yearsInCycle = 28;

// Whether a monthly or yearly rule picks a day in any period it visits. libical searches
// period by period inside one call until a period holds a day the rule picks, so a rule that
// passes here makes it search at most one cycle of periods.
bool periodsCanMatch(const icalrecurrencetype& rule, const icaltimetype& dtstart)
{
    const PeriodDays days(rule, dtstart);
    const int interval = qMax<int>(rule.interval, 1);
    if (rule.freq == ICAL_MONTHLY_RECURRENCE) {
        const int first = dtstart.year * 12 + dtstart.month - 1;
        for (int step = 0; step < monthsInCycle; ++step) {
            const int index = first + step * interval;
            if (index / 12 > 9999)
                break;
            if (days.picksAny(index / 12, index % 12 + 1))
                return true;
        }
        return false;
    }
    for (int step = 0; step < yearsInCycle; ++step) {
        const int year = dtstart.year + step * interval;
        if (year > 9999)
            break;
        if (days.picksAny(year, 1))
            return true;
    }
    return false;
}

// libical searches for a rule's next match inside one call, walking every step (every second
// of a sub-daily rule, every listed time of every day, every month or year of a monthly or
// yearly rule) until one matches or its year limit is reached, and nothing can interrupt that
// call. Rules whose parts never match, sub-daily rules with BY parts and daily rules with long
// lists of times are therefore not expanded.
bool isSafeToExpand(const icalrecurrencetype& rule, const icaltimetype& dtstart)
{
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
        return !hasByParts(rule);
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
        return rule.interval > 0 && timesPerDay(rule) <= maxTimesPerDay &&
               datePartsCanMatch(rule, dtstart.year);
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE:
        return rule.interval > 0 && timesPerDay(rule) <= maxTimesPerDay &&
               periodsCanMatch(rule, dtstart);
    default:
        return false;
    }
}

} // namespace

std::optional<EventSeries::Instance> EventSeries::read(icalcomponent* event,
                                                       const QString& calendarName)
{
    const std::optional<icaltimetype> dtstart = dateTimeOf(event, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        return std::nullopt;

    Instance instance;
    instance.component = event;
    instance.start = toSeconds(*dtstart);
    instance.event.isAllDay = dtstart->is_date;
    instance.cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
    if (const char* uid = icalcomponent_get_uid(event))
        instance.event.identifier = QString::fromUtf8(uid);
    instance.event.title = plainText(event, ICAL_SUMMARY_PROPERTY);
    instance.event.location = plainText(event, ICAL_LOCATION_PROPERTY);
    instance.event.notes = plainText(event, ICAL_DESCRIPTION_PROPERTY);
    if (const std::optional<QString> url = text(event, ICAL_URL_PROPERTY)) {
        const QUrl parsed(url->trimmed());
        if (parsed.isValid() && !parsed.isEmpty())
            instance.event.url = parsed;
    }
    instance.event.calendar = calendarName;
    for (icalproperty* attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY);
         attendee; attendee = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        const char* address = icalproperty_get_attendee(attendee);
        instance.event.attendees.append({QUrl(QString::fromUtf8(address ? address : "").trimmed()),
                                         participantStatus(attendee), false});
    }

    // The length comes from DTEND or DURATION; without either a dated event lasts one day and
    // a timed one is a moment.
    if (dtstart->is_date) {
        qint64 days = 1;
        if (const std::optional<icaltimetype> dtend = dateTimeOf(event, ICAL_DTEND_PROPERTY))
            days = QDate(dtstart->year, dtstart->month, dtstart->day)
                       .daysTo(QDate(dtend->year, dtend->month, dtend->day));
        else if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY))
            days = icaldurationtype_as_int(icalproperty_get_duration(p)) / 86400;
        instance.duration = qMax<qint64>(days, 1);
    } else {
        qint64 seconds = 0;
        if (const std::optional<icaltimetype> dtend = dateTimeOf(event, ICAL_DTEND_PROPERTY))
            seconds = toSeconds(*dtend) - instance.start;
        else if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY))
            seconds = icaldurationtype_as_int(icalproperty_get_duration(p));
        instance.duration = qMax<qint64>(seconds, 0);
    }

    instance.recurring = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) ||
                         icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
    if (const std::optional<icaltimetype> id = dateTimeOf(event, ICAL_RECURRENCEID_PROPERTY))
        instance.recurrenceId = toSeconds(*id);
    return instance;
}

bool EventSeries::add(icalcomponent* event, const QString& calendarName)
{
    std::optional<Instance> instance = read(event, calendarName);
    if (!instance)
        return false;
    if (instance->recurrenceId) {
        overrides_.append(std::move(*instance));
        return true;
    }
    // A second master of the same UID in one file is broken; the first one stands.
    if (master_)
        return false;
    master_ = std::move(*instance);
    return true;
}

bool EventSeries::overlaps(qint64 start, qint64 duration, bool allDay, qint64 windowStart,
                           qint64 windowEnd) const
{
    const qint64 end = allDay ? localMidnightAfterDays(start, duration) : start + duration;
    if (end == start)
        return start >= windowStart && start < windowEnd;
    return start < windowEnd && end > windowStart;
}

void EventSeries::appendRuleOccurrences(qint64 windowStart, qint64 windowEnd,
                                        QList<qint64>& starts) const
{
    const Instance& master = *master_;
    icalcomponent* event = master.component;
    const bool allDay = master.event.isAllDay;
    QSet<qint64> kept;
    const auto keep = [&](qint64 start) {
        if (overlaps(start, master.duration, allDay, windowStart, windowEnd) &&
            !kept.contains(start)) {
            kept.insert(start);
            starts.append(start);
        }
    };

    keep(master.start);
    if (!master.recurring)
        return;
    const std::optional<icaltimetype> dtstart = dateTimeOf(event, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        return;
    // The earliest start whose occurrence can still reach into the window.
    const qint64 span = allDay ? master.duration * 86400 + 2 * 3600 : master.duration;
    const qint64 earliest = windowStart - span - 86400;

    // Occurrences of one rule's walk are checked against the window by their wall-clock time
    // first: converting each one to a moment is what costs, and a counted series is walked
    // from its first date.
    const qint64 earliestWall = wallClockOfMoment(earliest);
    const qint64 endWall = wallClockOfMoment(windowEnd);
    // Lists the occurrence at wall-clock `wall` when it reaches into the window; false once it
    // starts at or after the window's end, where a walk in order stops.
    const auto offer = [&](qint64 wall) {
        if (wall + zoneSlack < earliestWall)
            return true;
        const qint64 start = toSeconds(fromWallClock(wall, *dtstart));
        if (start >= windowEnd)
            return false;
        keep(start);
        return true;
    };

    int ruleIndex = -1;
    for (icalproperty* property = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
         property; property = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = withoutRepeats(icalproperty_get_rrule(property));
        if (++ruleIndex >= ruleMemos_.size())
            ruleMemos_.resize(ruleIndex + 1);
        RuleMemo& memo = ruleMemos_[ruleIndex];
        if (!memo.expandable) {
            ++ruleSearches_;
            memo.expandable = isSafeToExpand(rule, *dtstart);
            if (!*memo.expandable)
                leaveOut(memo, property, "its parts never match or cannot be searched quickly");
        }
        if (!*memo.expandable)
            continue;
        const qsizetype before = starts.size();
        const auto forget = [&] {
            for (qsizetype i = before; i < starts.size(); ++i)
                kept.remove(starts[i]);
            starts.resize(before);
        };

        // What an earlier walk found is gone through again without libical: from where that
        // walk began, as far as it reaches past the window's end, or to the rule's end, it lists
        // exactly what a walk would.
        KnownOccurrences& known = memo.known;
        if (known.remembered && earliest >= known.coveredFrom) {
            if (known.complete && !known.wallClocks.isEmpty() &&
                known.wallClocks.last() + zoneSlack < earliestWall)
                continue; // it ended before anything of it can reach the window
            bool settled = known.complete || known.coveredTo >= endWall + zoneSlack;
            for (qint64 wall : std::as_const(known.wallClocks)) {
                if (starts.size() >= maxOccurrences) {
                    settled = true;
                    break;
                }
                if (!offer(wall)) {
                    settled = true;
                    break;
                }
            }
            if (settled)
                continue;
            forget(); // the window reaches past what is known: walk again
        }

        // A rule that can still match, but rarely, would make libical search far past the
        // window for its next match: the search ends a little after the window instead, far
        // enough that what it finds still settles the next days' listings. A COUNT, which
        // cannot go with an UNTIL, is counted here.
        icalrecurrencetype bounded = rule;
        bounded.count = 0;
        const icaltimetype limit = fromSeconds(windowEnd + 2 * 86400 + 2 * zoneSlack, *dtstart);
        const bool untilWritten =
            !icaltime_is_null_time(rule.until) && icaltime_compare(rule.until, limit) <= 0;
        if (!untilWritten)
            bounded.until = limit;
        ++ruleSearches_;
        // libical looks for the first occurrence when it starts a walk, and a rule it finds none
        // for after searching to its last year gives no walk: that search is not made again.
        // Jumping ahead is only defined for rules without COUNT; the others walk from the start.
        const bool jumped = rule.count == 0 && earliest > master.start;
        icalrecur_iterator* iterator = icalrecur_iterator_new(bounded, *dtstart);
        if (iterator && jumped &&
            !icalrecur_iterator_set_start(iterator, fromSeconds(earliest, *dtstart))) {
            icalrecur_iterator_free(iterator);
            iterator = nullptr;
        }
        if (!iterator) {
            memo.expandable = false;
            leaveOut(memo, property, "libical finds no occurrence of it to start from");
            continue;
        }
        const auto release = qScopeGuard([iterator] { icalrecur_iterator_free(iterator); });
        // What this walk finds, kept while it stays small.
        KnownOccurrences found;
        found.remembered = true;
        if (jumped)
            found.coveredFrom = earliest;
        int produced = 0;
        bool listing = true; // until an occurrence starts at or after the window's end
        bool ranOut = false; // libical has no further occurrence up to the search's limit
        // Candidate steps libical has walked: days of a daily or weekly rule, months or years
        // of a monthly or yearly one, one a match for the others.
        qint64 steps = 0;
        qint64 walkedFrom =
            candidateIndex(rule.freq, jumped ? fromSeconds(earliest, *dtstart) : *dtstart);
        while (true) {
            if (listing && starts.size() >= maxOccurrences)
                break; // the listing holds as many occurrences as it may
            const icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next) || !isUsable(next)) {
                ranOut = true;
                break;
            }
            const qint64 index = candidateIndex(rule.freq, next);
            steps += qMax<qint64>(index - walkedFrom, 1);
            walkedFrom = index;
            if (steps > maxSteps)
                break;
            if (rule.count > 0 && ++produced > rule.count) {
                found.complete = true;
                break;
            }
            const qint64 wall = wallClock(next);
            if (found.remembered) {
                if (found.wallClocks.size() < maxRemembered)
                    found.wallClocks.append(wall);
                else
                    found = KnownOccurrences{};
            }
            if (listing)
                listing = offer(wall);
            // Past the window the walk goes on to its limit while what it finds is kept, so
            // that the next days' listings find it known.
            if (!listing && (!found.remembered || found.wallClocks.size() >= maxRemembered))
                break;
        }
        if (listing && steps > maxSteps) {
            // Walking this far has not reached the window's end: the rule is not expanded again.
            memo.expandable = false;
            forget();
            leaveOut(memo, property, "it takes too many steps to reach the listed days");
            continue;
        }
        if (found.remembered) {
            // Ended by the rule's own UNTIL, nothing follows; ended by the search's limit,
            // nothing else falls before it.
            if (ranOut) {
                if (untilWritten)
                    found.complete = true;
                else
                    found.coveredTo = wallClock(limit);
            }
            known = std::move(found);
        }
    }

    for (icalproperty* property = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
         property; property = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(property);
        icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        if (!t.zone && !t.is_date)
            t = icalproperty_get_datetime_with_component(property, event);
        if (isUsable(t))
            keep(toSeconds(t));
    }
}

void EventSeries::appendOccurrences(qint64 windowStart, qint64 windowEnd,
                                    QList<CalendarEvent>& out) const
{
    // An organizer who cancels a series cancels every meeting of it; one occurrence can be
    // cancelled on its own.
    const bool seriesCancelled = master_ && master_->cancelled;
    QSet<qint64> replaced;
    for (const Instance& instance : overrides_) {
        replaced.insert(*instance.recurrenceId);
        if (!seriesCancelled && !instance.cancelled &&
            overlaps(instance.start, instance.duration, instance.event.isAllDay, windowStart,
                     windowEnd))
            out.append(occurrence(instance, instance.start));
    }
    if (!master_ || seriesCancelled)
        return;

    QList<qint64> starts;
    appendRuleOccurrences(windowStart, windowEnd, starts);
    QSet<qint64> excluded = replaced;
    icalcomponent* event = master_->component;
    for (icalproperty* property = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
         property; property = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_datetime_with_component(property, event);
        if (isUsable(t))
            excluded.insert(toSeconds(t));
    }
    for (qint64 start : std::as_const(starts)) {
        if (!excluded.contains(start))
            out.append(occurrence(*master_, start));
    }
}

qint64 EventSeries::ruleSearches_ = 0;

qint64 EventSeries::ruleSearches()
{
    return ruleSearches_;
}

void EventSeries::leaveOut(RuleMemo& memo, icalproperty* rule, const char* reason) const
{
    if (memo.logged)
        return;
    memo.logged = true;
    const char* text = icalproperty_get_value_as_string(rule);
    qCWarning(lcCalendar).noquote()
        << "Leaving out the repeats of event" << master_->event.identifier << "("
        << master_->event.calendar << "): the rule" << QString::fromUtf8(text ? text : "")
        << "is not expanded because" << reason;
}

CalendarEvent EventSeries::occurrence(const Instance& instance, qint64 start)
{
    CalendarEvent event = instance.event;
    event.startDate = QDateTime::fromSecsSinceEpoch(start);
    event.endDate = QDateTime::fromSecsSinceEpoch(
        instance.event.isAllDay ? localMidnightAfterDays(start, instance.duration)
                                : start + instance.duration);
    return event;
}

} // namespace quillmere
