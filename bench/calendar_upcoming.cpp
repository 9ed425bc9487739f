// Times the calls of the next 24 hours read from a vdir of many events, and the Reminders
// completion lookups that follow a change of the store.
// Then times listings over calendars of one kind of repeat rule each: rules that never match
// (a set position or an ordinal day that no month has, a week 54), weekly series of 300 from
// 2025 that go on, and weekly series of 300 that ended years ago. The first listing of a kind
// reads its files; the later ones find them unchanged. Last, among ordinary events, rules that
// libical gives up on after a long search: a value repeated in a BY list with a set position,
// and a yearly 31st from a month without one; the repeated value still lists every 28th.
// Usage: bench_calendar_upcoming [events=5000] [linked reminders=200] [events per kind=500]
//        [listings per kind=5] [kinds=all, or names joined by commas]
#include "app/CalendarMeetings.h"
#include "app/RemindersBridge.h"
#include "platform/calendar/VdirEventStore.h"
#include "records/AccountStore.h"

#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchStatistics.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(text).replace("\n", "\r\n"));
}

QByteArray utcStamp(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// Events spread over four months around now; every tenth one repeats (daily, weekly or
// monthly, in a named zone); each has a few attendees, some of them known.
void writeEvents(const QString& root, int count, const QDateTime& now)
{
    const char* calendars[] = {"work", "personal", "team", "shared", "holidays"};
    for (const char* calendar : calendars)
        QDir().mkpath(root + "/" + calendar);
    const char* rules[] = {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE,FR",
                           "FREQ=MONTHLY;BYMONTHDAY=10"};
    for (int i = 0; i < count; ++i) {
        const QByteArray uid = "event-" + QByteArray::number(i);
        QByteArray body =
            "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//bench//EN\nBEGIN:VEVENT\nUID:" + uid +
            "\nDTSTAMP:20260101T000000Z\nSUMMARY:Meeting " + QByteArray::number(i) + "\n";
        if (i % 10 == 0) {
            body += "DTSTART;TZID=Europe/Berlin:20250106T" +
                    QByteArray::number(8 + i % 9).rightJustified(2, '0') + "0000\n" +
                    "DURATION:PT45M\nRRULE:" + rules[(i / 10) % 3] + "\n";
        } else {
            const QDateTime start = now.addSecs(qint64(i % 2880 - 1440) * 3600 + (i % 7) * 600);
            body +=
                "DTSTART:" + utcStamp(start) + "\nDTEND:" + utcStamp(start.addSecs(1800)) + "\n";
        }
        body += "LOCATION:https://zoom.us/j/" + QByteArray::number(i) +
                "\nATTENDEE;PARTSTAT=ACCEPTED:mailto:me@home.org\n"
                "ATTENDEE:mailto:person" +
                QByteArray::number(i % 400) + "@company" + QByteArray::number(i % 50) +
                ".com\nDESCRIPTION:Agenda: pricing\\, rollout\\nand next steps\n"
                "END:VEVENT\nEND:VCALENDAR\n";
        writeFile(root + "/" + calendars[i % 5] + "/" + uid + ".ics", body);
    }
}

// One event a file, each with the given rule from `start`.
void writeRuleEvents(const QString& folder, int count, const QList<QByteArray>& rules,
                     const QByteArray& start, const QByteArray& prefix = "rule-")
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray uid = prefix + QByteArray::number(i);
        writeFile(folder + "/" + uid + ".ics",
                  "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//bench//EN\nBEGIN:VEVENT\nUID:" + uid +
                      "\nDTSTAMP:20260101T000000Z\nSUMMARY:Series " + QByteArray::number(i) +
                      "\nDTSTART;TZID=Europe/Berlin:" + start +
                      "\nDURATION:PT30M\nRRULE:" + rules[i % rules.size()] +
                      "\nATTENDEE:mailto:person1@company1.com\nEND:VEVENT\nEND:VCALENDAR\n");
    }
}

struct KindFigures
{
    double firstMs = 0;
    double unchangedMs = 0;
};

// The first listing parses the files; the later ones find them unchanged.
KindFigures timeKind(const QString& root, int listings, const QDateTime& now)
{
    VdirEventStore::Options options;
    options.root = root;
    VdirEventStore store(options);
    QElapsedTimer timer;
    timer.start();
    store.events(now, now.addSecs(CalendarMeetings::window));
    KindFigures figures;
    figures.firstMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> unchanged;
    for (int round = 0; round < listings; ++round) {
        timer.restart();
        store.events(now, now.addSecs(CalendarMeetings::window));
        unchanged.push_back(timer.nsecsElapsed() / 1e6);
    }
    figures.unchangedMs = median(unchanged);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    {
        QCoreApplication app(argc, argv);
        const int count = argc > 1 ? wholeNumber(argv[1], "events") : 5000;
        const int linked = argc > 2 ? wholeNumber(argv[2], "linked reminders") : 200;
        const QString root = test::testRoot() + "/calendars";
        const QDateTime now = QDateTime::currentDateTimeUtc();

        QElapsedTimer timer;
        timer.start();
        writeEvents(root, count, now);
        std::printf("wrote %d event files (%d recurring): %.0f ms\n", count, (count + 9) / 10,
                    timer.nsecsElapsed() / 1e6);

        AccountStore accounts;
        for (int i = 0; i < 50; ++i) {
            const Account account = accounts.createAccount(QStringLiteral("Company %1").arg(i));
            accounts.createContact(QStringLiteral("Person %1").arg(i),
                                   QStringLiteral("person%1@company%1.com").arg(i), account.id);
        }

        VdirEventStore::Options options;
        options.root = root;
        VdirEventStore store(options);

        timer.restart();
        QList<CalendarEvent> events = store.events(now, now.addSecs(CalendarMeetings::window));
        std::printf("next 24 h, first read (parses every file): %.1f ms, %d occurrences\n",
                    timer.nsecsElapsed() / 1e6, int(events.size()));

        std::vector<double> warm;
        for (int round = 0; round < 20; ++round) {
            timer.restart();
            events = store.events(now, now.addSecs(CalendarMeetings::window));
            warm.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("next 24 h, files unchanged: median %.1f ms (target < 100 ms)\n", median(warm));
        const double warmMs = median(warm);

        std::vector<double> listed;
        QList<UpcomingMeeting> meetings;
        for (int round = 0; round < 20; ++round) {
            timer.restart();
            meetings = CalendarMeetings::upcoming(store, accounts, {"me@home.org"}, now);
            listed.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf(
            "upcoming meetings, matched to accounts and people: median %.1f ms, %d listed\n",
            median(listed), int(meetings.size()));

        // Completion sync: every linked reminder looked up once after a change of the store.
        QList<CallSession> sessions;
        CallSession session;
        session.id = QUuid::createUuid();
        session.meetingSummary = MeetingSummary{};
        for (int i = 0; i < linked; ++i) {
            ActionItem item;
            item.text = QStringLiteral("Item %1").arg(i);
            item.remindersIdentifier = store.saveReminder({item.text, false, {}, {}});
            session.meetingSummary->actionItems.append(item);
        }
        sessions.append(session);
        int published = 0;
        QCoreApplication::processEvents(); // the watcher reports the new files: the index is stale
        timer.restart();
        RemindersBridge::syncCompletionStates(
            sessions, store, [&published](const QList<CallSession>&) { ++published; });
        const double syncMs = timer.nsecsElapsed() / 1e6;
        std::printf("completion sync of %d linked reminders over %d files: %.1f ms "
                    "(target < 200 ms), %d changes\n",
                    linked, count + linked, syncMs, published);

        const int perKind = argc > 3 ? wholeNumber(argv[3], "events per kind") : 500;
        const int listings = argc > 4 ? wholeNumber(argv[4], "listings per kind") : 5;
        const struct
        {
            const char* name;
            QList<QByteArray> rules;
            QByteArray start;
        } kinds[] = {
            {"never_matching_position",
             {"FREQ=MONTHLY;BYMONTHDAY=15;BYSETPOS=2", "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=6",
              "FREQ=MONTHLY;BYDAY=6MO", "FREQ=MONTHLY;BYDAY=1MO;BYSETPOS=2"},
             "20250106T100000"},
            {"week_54", {"FREQ=YEARLY;BYWEEKNO=54"}, "20250106T100000"},
            {"weekly_count_300", {"FREQ=WEEKLY;COUNT=300"}, "20250106T100000"},
            {"ended_count", {"FREQ=WEEKLY;COUNT=300"}, "20150105T100000"},
        };
        const QStringList chosen =
            argc > 5 ? QString::fromLocal8Bit(argv[5]).split(',') : QStringList();
        std::vector<std::pair<std::string, KindFigures>> figures;
        for (const auto& kind : kinds) {
            if (!chosen.isEmpty() && !chosen.contains(QLatin1String(kind.name)))
                continue;
            const QString kindRoot = test::testRoot() + "/kinds/" + kind.name;
            writeRuleEvents(kindRoot + "/work", perKind, kind.rules, kind.start);
            const KindFigures f = timeKind(kindRoot, listings, now);
            std::printf("%d events of %s: first listing (parses every file) %.1f ms, files "
                        "unchanged: median %.1f ms (target < 100 ms)\n",
                        perKind, kind.name, f.firstMs, f.unchangedMs);
            figures.emplace_back(kind.name, f);
        }

        // Rules libical searches long and gives up on, among ordinary events: two with a value
        // repeated in a BY list, which means every 28th, and ten yearly 31sts from 30 September.
        const char* unexpandable = "unexpandable_rules";
        std::optional<std::pair<KindFigures, int>> unexpandableFigures;
        if (chosen.isEmpty() || chosen.contains(QLatin1String(unexpandable))) {
            const QString kindRoot = test::testRoot() + "/kinds/" + unexpandable;
            writeEvents(kindRoot, 500, now);
            const QByteArray repeated = "FREQ=MONTHLY;BYMONTHDAY=28,28;BYSETPOS=-1";
            writeRuleEvents(kindRoot + "/repeated", 2, {repeated}, "20250106T100000", "repeated-");
            writeRuleEvents(kindRoot + "/yearly", 10, {"FREQ=YEARLY;BYMONTHDAY=31"},
                            "20250930T100000", "yearly-");
            const KindFigures f = timeKind(kindRoot, listings, now);

            // A first listing of the next three months lists each 28th at 10:00 in Berlin.
            VdirEventStore::Options fresh;
            fresh.root = kindRoot;
            VdirEventStore store(fresh);
            const QDateTime until = now.addDays(92);
            const QTimeZone berlin("Europe/Berlin");
            QSet<QString> expected;
            for (QDate day = now.date().addDays(-1); day <= until.date(); day = day.addDays(1)) {
                const QDateTime start(day, QTime(10, 0), berlin);
                if (day.day() != 28 || start.addSecs(1800) <= now || start >= until)
                    continue;
                for (int i = 0; i < 2; ++i)
                    expected.insert(QStringLiteral("repeated-%1 ").arg(i) +
                                    start.toUTC().toString(Qt::ISODate));
            }
            QSet<QString> listed;
            for (const CalendarEvent& event : store.events(now, until)) {
                if (event.identifier.startsWith(QLatin1String("repeated-")))
                    listed.insert(event.identifier + " " +
                                  event.startDate.toUTC().toString(Qt::ISODate));
            }
            const int wrong = int((expected - listed).size() + (listed - expected).size());
            std::printf("500 events with 2 of %s and 10 yearly 31sts from 30 September: first "
                        "listing (parses every file) %.1f ms, files unchanged: median %.1f ms "
                        "(target < 100 ms); first listing of three months: %d of %d 28ths, %d "
                        "occurrences missed or wrongly listed\n",
                        repeated.constData(), f.firstMs, f.unchangedMs,
                        int((expected & listed).size()), int(expected.size()), wrong);
            unexpandableFigures.emplace(f, wrong);
        }

        bench::result("next_day_files_unchanged", warmMs, bench::Goal::below, 100, "ms");
        bench::result("completion_sync", syncMs, bench::Goal::below, 200, "ms");
        // As for the next day above, the target is the listing over files already read: the
        // first one parses them and, for a counted series, walks it once from its first date.
        for (const auto& [name, f] : figures)
            bench::result(name + "_unchanged", f.unchangedMs, bench::Goal::below, 100, "ms");
        if (unexpandableFigures) {
            bench::result(std::string(unexpandable) + "_unchanged",
                          unexpandableFigures->first.unchangedMs, bench::Goal::below, 100, "ms");
            bench::result("repeated_value_28ths_wrong", unexpandableFigures->second,
                          bench::Goal::atMost, 0, "occurrences");
        }
    }
    return 0;
}
