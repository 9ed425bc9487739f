/*
 * Checks the rules behind the update notices with plain values, without a band or an event loop.
 * choose decides which notice shows from the checker's status, the snooze and the newer-system
 * note; whether that notice is dismissible, together with the download state, then decides the
 * text and action that body gives. installTimeText makes the phrase body places in its text, and
 * newerOSText words the note about a system that is too old.
 */
#include "ui/shell/NoticeLogic.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::NoticeLogic;
using Status = UpdateChecker::Status;
using StateKind = PendingUpdateManager::State::Kind;
using Action = Body::Action;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives. With it, a failed comparison shows the text itself.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The arguments of choose are the status, whether the update is snoozed, the release that needs a
// newer system, and the version whose note was dismissed. The cases run in order of precedence: a
// required update, an available one that is not snoozed, the newer-system note, then nothing.
TEST(NoticeLogic, WhichUpdateNoticeShows)
{
    const UpdateChecker::NeedsNewerOS os30{"3.0", "13"};
    const auto available = Status::updateAvailable("2.1", "https://example.org/r/2.1");
    const auto required = Status::updateRequired("2.1", "https://example.org/r/2.1");

    auto notice = choose(required, true, os30, "");
    EXPECT_EQ(notice.kind, UpdateNotice::Kind::update);
    EXPECT_FALSE(notice.dismissible) << "a required update is never snoozed away";
    EXPECT_EQ(notice.latestVersion, "2.1");

    // An available update that is not snoozed wins over the newer-system note, though both could
    // be shown.
    notice = choose(available, false, os30, "");
    EXPECT_EQ(notice.kind, UpdateNotice::Kind::update);
    EXPECT_TRUE(notice.dismissible);
    EXPECT_EQ(notice.releaseURL, "https://example.org/r/2.1");

    // Snoozed: the newer-system note takes its place unless its version was dismissed.
    notice = choose(available, true, os30, "");
    EXPECT_EQ(notice.kind, UpdateNotice::Kind::newerOS);
    EXPECT_EQ(notice.newerOS, os30);
    EXPECT_EQ(choose(available, true, os30, "3.0").kind, UpdateNotice::Kind::none);
    // A dismissal counts for one version only: 3.0 was dismissed, so the note for 3.1 still shows.
    EXPECT_EQ(choose(available, true, UpdateChecker::NeedsNewerOS{"3.1", "13"}, "3.0").kind,
              UpdateNotice::Kind::newerOS);
    // Without an update to offer there is nothing to snooze, so the note shows at once.
    EXPECT_EQ(choose(Status::upToDate(), false, os30, "").kind, UpdateNotice::Kind::newerOS);
    EXPECT_EQ(choose(Status::upToDate(), false, std::nullopt, "").kind, UpdateNotice::Kind::none);
    EXPECT_EQ(choose(available, true, std::nullopt, "").kind, UpdateNotice::Kind::none);
}

TEST(NoticeLogic, BodyByDownloadStateAndKind)
{
    const QString required = "Update needed for new recordings. Install a supported version to "
                             "start new recordings. Existing meetings remain available to open "
                             "and export.";
    // A call in progress changes the outcome only for a required update that is staged: it waits
    // for the call to end, and afterwards a button offers the installation. A failed download
    // gives the same text and action as an idle one.
    const struct
    {
        const char* why;
        StateKind state;
        bool dismissible;
        bool capturing;
        QString text;
        Action action;
    } cases[] = {
        {"available, downloading", StateKind::downloading, true, false,
         "Quillmere 2.1 is downloading in the background\u2026", Action::none},
        {"required, downloading", StateKind::downloading, false, false,
         "Update needed for new recordings \u2014 Quillmere 2.1 is downloading. Existing meetings "
         "remain available to open and export.",
         Action::none},
        {"available, staged", StateKind::staged, true, false,
         "Quillmere 2.1 is ready \u2014 installs at 10:00 PM tonight.",
         Action::changeAndInstallNow},
        {"available, staged, during a call", StateKind::staged, true, true,
         "Quillmere 2.1 is ready \u2014 installs at 10:00 PM tonight.",
         Action::changeAndInstallNow},
        {"required, staged, during a call", StateKind::staged, false, true,
         "Quillmere 2.1 is ready \u2014 installs automatically once this call ends.", Action::none},
        {"required, staged, after the call", StateKind::staged, false, false, required,
         Action::installCompatibleButton},
        {"available, idle", StateKind::idle, true, false, "Quillmere 2.1 is available.",
         Action::getItLink},
        {"available, failed reads as idle", StateKind::failed, true, false,
         "Quillmere 2.1 is available.", Action::getItLink},
        {"required, idle", StateKind::idle, false, false, required, Action::installCompatibleLink},
        {"required, failed reads as idle", StateKind::failed, false, true, required,
         Action::installCompatibleLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The time phrase is passed in each case but may appear only in the text of a staged
        // update that can be dismissed.
        const Body body =
            NoticeLogic::body(c.state, "2.1", c.dismissible, c.capturing, "at 10:00 PM tonight");
        EXPECT_EQ(body.text, c.text);
        EXPECT_EQ(body.action, c.action);
    }
}

TEST(NoticeLogic, InstallTimeSaysTonightForAnyTimeToday)
{
    // The tests run with TZ=UTC.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    // The expected text has a narrow no-break space, U+202F, before PM, as the en_US locale data
    // writes it; an ordinary space would not match.
    EXPECT_EQ(installTimeText(QDateTime(QDate(2026, 12, 14), QTime(22, 0)), now, "en_US"),
              "at 10:00\u202fPM tonight");
    // Now is noon, so 9:00 has already passed and still reads as tonight: the date alone decides,
    // not the hour.
    EXPECT_EQ(installTimeText(QDateTime(QDate(2026, 12, 14), QTime(9, 0)), now, "en_US"),
              "at 9:00\u202fAM tonight");
    // One day later the phrase gives the date instead, in the short form of the locale; en_GB
    // below puts the day first and uses the 24-hour clock.
    EXPECT_EQ(installTimeText(QDateTime(QDate(2026, 12, 15), QTime(22, 0)), now, "en_US"),
              "at 12/15/26, 10:00\u202fPM");
    EXPECT_EQ(installTimeText(QDateTime(QDate(2026, 12, 15), QTime(22, 0)), now, "en_GB"),
              "at 15/12/2026, 22:00");
}

TEST(NoticeLogic, NewerSystemText)
{
    // The system's name and version are passed in, so the wording can be checked in full on any
    // machine. The name has to appear three times and the release 3.0 twice.
    EXPECT_EQ(newerOSText({"3.0", "13"}, "Debian GNU/Linux", "12.0"),
              "Quillmere 3.0 requires Debian GNU/Linux 13 or later. This computer runs Debian "
              "GNU/Linux 12.0. This compatibility notice does not block new recordings or access "
              "to your existing meetings and exports in your installed version. To install "
              "Quillmere 3.0, you must first update to a supported Debian GNU/Linux version.");
    // The real name differs between machines, so it is only required not to be empty.
    EXPECT_FALSE(systemName().isEmpty());
}
