/*
 * Exercises the update checker from version comparison up to its repeating check loop. The table
 * tests call its static functions directly, while the fixture tests build a checker around a fake
 * clock and a loopback server, then run single checks or start the loop. A test sets the policy
 * first, runs a check, and then reads the published status, policy and newer-system note.
 * First-seen dates and the snooze live in stored settings, and the application version is
 * process-wide, so both are reset before each fixture test.
 */
#include "update/UpdateChecker.h"
#include "platform/Preferences.h"
#include "records/JsonConventions.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "update/UpdateBuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quillmere;
using Status = UpdateChecker::Status;
using Choice = UpdateChecker::Choice;

namespace {

// Malformed text yields an empty object rather than an error, so a typo in a policy literal
// behaves like a policy without any keys.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// Serves /policy.json with whatever body and status the test sets, counting requests.
class PolicyServer
{
public:
    PolicyServer()
    {
        // The handler runs on a server thread, which is why the counters are atomic and the reply
        // is guarded by a mutex. A hit is counted before the delay, so a test can see that a
        // request has arrived while its reply is still pending. The sleep comes before the lock so
        // that serve() is not blocked for the length of the delay.
        http_.server().Get("/policy.json", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            std::lock_guard lock(mutex_);
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        http_.start();
    }
    void serve(int status, std::string body)
    {
        // Status and body change under one lock, so a request cannot pair a new status with an old
        // body.
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    QUrl url() const { return QUrl(http_.url("/policy.json")); }
    std::atomic<int> hits = 0;
    std::atomic<int> delayMs = 0;

private:
    test::LoopbackHttpServer http_;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
};

class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A first-seen date or snooze left by an earlier test would otherwise change the states
        // seen in the next one.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillmere", "Quillmere").clear();
        QCoreApplication::setApplicationVersion("1.0");
        // Time stands still until a test assigns a new value, which makes the one-second
        // boundaries below exact.
        now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    }

    // The clock lambda reads the fixture's member on each call, so assigning now also moves time
    // for checkers that already exist. It captures the fixture, which must therefore outlive the
    // checker. Passing nullopt stands for having no policy location.
    std::unique_ptr<UpdateChecker> makeChecker(std::optional<QUrl> url)
    {
        UpdateChecker::Environment environment;
        environment.now = [this] { return now; };
        environment.isDevelopmentCopy = [] { return false; };
        environment.policyURL = url;
        return std::make_unique<UpdateChecker>(environment);
    }

    QDateTime now;
    // GoogleTest builds a new fixture for each test, so hits starts at 0 and the delay at 0 every
    // time.
    PolicyServer server;
};

const QString base = UpdateBuildSettings::releasePageBase();

} // namespace

TEST(UpdateVersions, ComparesDottedNumbers)
{
    // Pieces compare as numbers, so 1.9 is older than 1.10. Missing pieces count as zero: 1.2 and
    // 1.2.0 are not older than each other in either direction. Unreadable pieces are dropped, not
    // read as zero: 1..2 becomes 1.2 and equals it, whereas a zero in the gap would give 1.0.2 and
    // make it older.
    const struct
    {
        const char* a;
        const char* b;
        bool older;
    } cases[] = {
        {"1.9", "1.10", true},
        {"1.10", "1.9", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"2.0-beta", "2", false},
        {"1.9", "2.0-beta", true},
        {"1.x.3", "1.4", true},
        {"", "0.0.1", true},
        {"1..2", "1.2", false},
        {"+3", "1", true},
        {"0.0.0", "1.0", true},
        {"1.0.1", "1", false},
        {"99999999999999999999.1", "1.2", true}, // an overflowing piece is dropped
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share one expectation.
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateChecker::isOlder(c.a, c.b), c.older);
    }
}

TEST(UpdateVersions, OSVersionIsAtLeastAndDisplay)
{
    const OSVersion os{14, 5, 0};
    const struct
    {
        const char* required;
        bool met;
    } cases[] = {
        {"", true},        {"0", true},   {"14", true},     {"14.5", true},    {"14.5.0.9", true},
        {"14.5.1", false}, {"15", false}, {"13.9.9", true}, {"14.x.6", false}, {"macOS", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.required);
        EXPECT_EQ(os.isAtLeast(c.required), c.met);
    }
    // A zero third piece is left out of the display, but the second piece is always shown, so 12
    // becomes 12.0.
    EXPECT_EQ(os.display(), "14.5");
    EXPECT_EQ((OSVersion{14, 5, 1}.display()), "14.5.1");
    EXPECT_EQ(OSVersion::parse("12").display(), "12.0");
    EXPECT_EQ(OSVersion::parse("unknown"), (OSVersion{0, 0, 0}));
}

TEST(UpdateChoice, PicksTheNewestReleaseThisSystemRuns)
{
    // Every row runs on system 12.0.0 with latest 3.0 and minimum 2.0. The expected values are
    // version, download link, checksum, minimum and newer-system note, in that order.
    const OSVersion os{12, 0, 0};
    // In the row with 4.0, 2.5 and 2.9, system 12 cannot run 4.0, which needs 13.1, so 2.9 wins
    // over 2.5 and the note names 4.0 and 13.1. A pick takes link and checksum from its own entry
    // and never borrows the top-level ones. When the pick is older than the minimum, as 1.5 is
    // against 2.0, the minimum drops to 1.5; otherwise the offered version would itself be below
    // the minimum.
    const struct
    {
        const char* why;
        const char* policy;
        Choice expected;
    } cases[] = {
        {"no releases: top-level fields",
         R"({"download_url":"u","sha256":"s"})",
         {"3.0", "u", "s", "2.0", std::nullopt}},
        {"releases null: top-level fields, minimum kept",
         R"({"releases":null,"download_url":"u"})",
         {"3.0", "u", std::nullopt, "2.0", std::nullopt}},
        {"an array holding a non-object counts as no releases",
         R"({"releases":[{"version":"1.0"},5],"download_url":"u"})",
         {"3.0", "u", std::nullopt, "2.0", std::nullopt}},
        {"empty array: latest, and the minimum is lowered to it",
         R"({"releases":[],"download_url":"u","sha256":"s"})",
         {"3.0", "u", "s", "2.0", std::nullopt}},
        {"newest fits: its own fields only",
         R"({"download_url":"top","sha256":"top","releases":[
             {"version":"2.5","download_url":"a"},
             {"version":"3.1","minimum_macos":"12","download_url":"b","sha256":"sb"}]})",
         {"3.1", "b", "sb", "2.0", std::nullopt}},
        {"newest needs a newer system: next one with the note",
         R"({"releases":[{"version":"4.0","minimum_macos":"13.1","download_url":"c"},
             {"version":"2.5","sha256":"x"},{"version":"2.9","minimum_macos":"11"}]})",
         {"2.9", std::nullopt, std::nullopt, "2.0", UpdateChecker::NeedsNewerOS{"4.0", "13.1"}}},
        {"every release too new: latest with top-level fields, no note",
         R"({"download_url":"top","releases":[{"version":"4.0","minimum_macos":"13"},
             {"version":"3.5","minimum_macos":"12.1"}]})",
         {"3.0", "top", std::nullopt, "2.0", std::nullopt}},
        {"entries without a version are skipped; missing minimum fits",
         R"({"releases":[{"download_url":"nov"},{"version":3.9},{"version":"3.2","download_url":"d"}]})",
         {"3.2", "d", std::nullopt, "2.0", std::nullopt}},
        {"equal versions keep policy order",
         R"({"releases":[{"version":"3.2","download_url":"first"},{"version":"3.2.0","download_url":"second"}]})",
         {"3.2", "first", std::nullopt, "2.0", std::nullopt}},
        {"pick older than the minimum lowers the minimum",
         R"({"releases":[{"version":"5.0","minimum_macos":"20"},{"version":"1.5"}]})",
         {"1.5", std::nullopt, std::nullopt, "1.5", UpdateChecker::NeedsNewerOS{"5.0", "20"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UpdateChecker::choose(json(c.policy), "3.0", "2.0", os), c.expected);
    }
    // An empty list lowers the minimum when latest is older than it.
    EXPECT_EQ(UpdateChecker::choose(json(R"({"releases":[]})"), "1.5", "2.0", os).minSupported,
              "1.5");
    // A null list counts as a missing key, so the minimum stays at 2.0 although latest is 1.5.
    EXPECT_EQ(UpdateChecker::choose(json(R"({"releases":null})"), "1.5", "2.0", os).minSupported,
              "2.0");
}

TEST_F(UpdateCheckerTest, PublishesTheStatesOfAPolicy)
{
    // The link depends on the policy: with a releases key it is the tag page of the picked
    // version, even when release_notes_url is given; without one it is release_notes_url, or the
    // latest-release page if that is absent too. The requirement of 9999 is beyond any real
    // system, so the result does not depend on the machine running the test.
    const struct
    {
        const char* why;
        const char* current;
        const char* policy;
        Status status;
        std::optional<UpdateChecker::PolicyInfo> info;
        bool newerOSNote;
    } cases[] = {
        {"up to date", "2.0", R"({"latest_version":"2.0","min_supported_version":"1.0"})",
         Status::upToDate(), UpdateChecker::PolicyInfo{"2.0", std::nullopt, std::nullopt}, false},
        {"newer version: available, notes page", "1.0",
         R"({"latest_version":"2.0","min_supported_version":"1.0","release_notes_url":"https://n/2",
             "download_url":"https://d/Quillmere-2.0.zip","sha256":"ab"})",
         Status::updateAvailable("2.0", "https://n/2"),
         UpdateChecker::PolicyInfo{"2.0", "https://d/Quillmere-2.0.zip", "ab"}, false},
        {"below the minimum: required at once", "1.0",
         R"({"latest_version":"2.1","min_supported_version":"1.5"})",
         Status::updateRequired("2.1", base + "/releases/latest"),
         UpdateChecker::PolicyInfo{"2.1", std::nullopt, std::nullopt}, false},
        {"releases key: tag page, newer-system note", "1.0",
         R"({"latest_version":"9","min_supported_version":"1.0","release_notes_url":"https://n",
             "releases":[{"version":"3.0","minimum_macos":"9999"},{"version":"2.2"}]})",
         Status::updateAvailable("2.2", base + "/releases/tag/v2.2"),
         UpdateChecker::PolicyInfo{"2.2", std::nullopt, std::nullopt}, true},
        {"no version string of its own counts as 0.0.0", "",
         R"({"latest_version":"0.1","min_supported_version":"0"})",
         Status::updateAvailable("0.1", base + "/releases/latest"),
         UpdateChecker::PolicyInfo{"0.1", std::nullopt, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QCoreApplication::setApplicationVersion(c.current);
        server.serve(200, c.policy);
        // First-seen dates carry over between rows, but the clock does not move, so no version
        // ages into being required.
        auto checker = makeChecker(server.url());
        test::await(checker->checkOnce());
        EXPECT_EQ(checker->status(), c.status);
        EXPECT_EQ(checker->latestPolicy(), c.info);
        EXPECT_EQ(checker->needsNewerOS().has_value(), c.newerOSNote);
        if (c.newerOSNote) {
            EXPECT_EQ(*checker->needsNewerOS(), (UpdateChecker::NeedsNewerOS{"3.0", "9999"}));
        }
    }
}

TEST_F(UpdateCheckerTest, AvailableTurnsRequiredADayAfterFirstSighting)
{
    // The running version 1.0 equals the minimum, so only the passing of a day can make this
    // update required.
    server.serve(200, R"({"latest_version":"2.0","min_supported_version":"1.0"})");
    auto checker = makeChecker(server.url());
    const QDateTime firstCheck = now;
    test::await(checker->checkOnce());
    EXPECT_EQ(checker->status().kind, Status::Kind::updateAvailable);
    EXPECT_EQ(Preferences::doubleValue("com.quillmere.updateFirstSeen.2.0"),
              Json::fromDateTime(firstCheck));

    // One second short of 24 hours. This check must also leave the stored date alone; rewriting it
    // would restart the day and the next step would still report the update as merely available.
    now = firstCheck.addSecs(86399);
    test::await(checker->checkOnce());
    EXPECT_EQ(checker->status().kind, Status::Kind::updateAvailable);

    // The limit is inclusive: at exactly 86400 seconds the update becomes required.
    now = firstCheck.addSecs(86400);
    test::await(checker->checkOnce());
    EXPECT_EQ(checker->status(), Status::updateRequired("2.0", base + "/releases/latest"));

    // A later version starts its own day; a wrongly typed stored date counts as absent.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillmere", "Quillmere")
        .setValue("com.quillmere.updateFirstSeen.2.1", "yesterday");
    server.serve(200, R"({"latest_version":"2.1","min_supported_version":"1.0"})");
    test::await(checker->checkOnce());
    EXPECT_EQ(checker->status().kind, Status::Kind::updateAvailable);
    // The text value has been replaced by a proper date, so the day for 2.1 counts from this
    // check.
    EXPECT_EQ(Preferences::doubleValue("com.quillmere.updateFirstSeen.2.1"),
              Json::fromDateTime(now));

    // Only a newer version is recorded.
    QCoreApplication::setApplicationVersion("3.0");
    test::await(checker->checkOnce());
    EXPECT_EQ(checker->status(), Status::upToDate());
    EXPECT_FALSE(Preferences::contains("com.quillmere.updateFirstSeen.3.0"));
}

TEST_F(UpdateCheckerTest, FailedChecksPublishNothingAndSuccessPublishesAllThree)
{
    // Chosen so that one check fills all three values: 1.0 is below the minimum 1.5, release 3.0
    // needs a newer system, and 2.0 is the pick.
    server.serve(200, R"({"latest_version":"2.0","min_supported_version":"1.5",
                         "releases":[{"version":"3.0","minimum_macos":"9999"},{"version":"2.0"}]})");
    auto checker = makeChecker(server.url());
    // The trailing underscore avoids Qt's signals macro.
    QStringList signals_;
    std::optional<Status> statusSeenWithPolicy;
    QObject::connect(checker.get(), &UpdateChecker::needsNewerOSChanged,
                     [&] { signals_ << "needsNewerOS"; });
    QObject::connect(checker.get(), &UpdateChecker::latestPolicyChanged, [&] {
        signals_ << "latestPolicy";
        // statusChanged has not fired yet at this point, but status() must already return the new
        // value, so a listener to the policy signal never sees a stale status.
        statusSeenWithPolicy = checker->status();
    });
    QObject::connect(checker.get(), &UpdateChecker::statusChanged, [&] { signals_ << "status"; });

    test::await(checker->checkOnce());
    const QStringList once{"needsNewerOS", "latestPolicy", "status"};
    EXPECT_EQ(signals_, once);
    ASSERT_TRUE(statusSeenWithPolicy);
    EXPECT_EQ(statusSeenWithPolicy->kind, Status::Kind::updateRequired);
    const Status published = checker->status();

    // The same values again are still published.
    test::await(checker->checkOnce());
    EXPECT_EQ(signals_, once + once);

    // The first two bodies are valid policies that would make 9.0 required, so only the HTTP
    // status can keep them from being published.
    const struct
    {
        const char* why;
        int status;
        const char* body;
    } failures[] = {
        {"server error", 500, R"({"latest_version":"9.0","min_supported_version":"9.0"})"},
        {"not found", 404, R"({"latest_version":"9.0","min_supported_version":"9.0"})"},
        {"not JSON", 200, "<html>"},
        {"an array", 200, R"([{"latest_version":"9.0"}])"},
        {"missing minimum", 200, R"({"latest_version":"9.0"})"},
        {"wrong type", 200, R"({"latest_version":9,"min_supported_version":"1"})"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.why);
        server.serve(f.status, f.body);
        test::await(checker->checkOnce());
        // Two successful checks with three signals each make 6; a failure adds none and leaves the
        // earlier status in place.
        EXPECT_EQ(signals_.size(), 6);
        EXPECT_EQ(checker->status(), published);
    }

    // Nothing listens there, and no location at all: both end silently.
    auto unreachable =
        makeChecker(QUrl(QStringLiteral("http://127.0.0.1:%1/policy.json").arg(test::freePort())));
    test::await(unreachable->checkOnce());
    EXPECT_FALSE(unreachable->latestPolicy());
    auto nowhere = makeChecker(std::nullopt);
    test::await(nowhere->checkOnce());
    EXPECT_FALSE(nowhere->latestPolicy());
}

TEST_F(UpdateCheckerTest, SnoozeHidesTheNoticeForADay)
{
    auto checker = makeChecker(server.url());
    EXPECT_FALSE(checker->isSnoozed());
    const QDateTime snoozedAt = now;
    checker->snooze();
    // The snooze still holds one second before the day is over and has ended at exactly 86400
    // seconds.
    now = snoozedAt.addSecs(86399);
    EXPECT_TRUE(checker->isSnoozed());
    now = snoozedAt.addSecs(86400);
    EXPECT_FALSE(checker->isSnoozed());

    // Text where a date is expected counts as no snooze.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillmere", "Quillmere")
        .setValue("com.quillmere.updateSnoozedUntil", "tomorrow");
    EXPECT_FALSE(checker->isSnoozed());
}

TEST_F(UpdateCheckerTest, LoopChecksAtOnceThenAfterEachInterval)
{
    server.serve(200, R"({"latest_version":"2.0","min_supported_version":"1.0"})");
    UpdateChecker::Environment environment;
    environment.now = [this] { return now; };
    environment.isDevelopmentCopy = [] { return false; };
    environment.policyURL = server.url();
    // The interval runs in real time and not on the fake clock, which stays still throughout this
    // test.
    environment.checkInterval = std::chrono::milliseconds(1000);
    UpdateChecker checker(environment);
    checker.startChecking();
    checker.startChecking(); // a second loop would double the requests
    ASSERT_TRUE(test::waitUntil([&] { return checker.latestPolicy().has_value(); }));
    EXPECT_EQ(server.hits, 1);
    // The condition never holds, so this waits out its full limit. That is well short of the
    // interval, so an extra request here could only come from a second loop.
    test::waitUntil([] { return false; }, 150);
    EXPECT_EQ(server.hits, 1);
    ASSERT_TRUE(test::waitUntil([&] { return server.hits == 2; }));
    test::waitUntil([] { return false; }, 150);
    EXPECT_EQ(server.hits, 2);

    // A development copy never checks.
    environment.isDevelopmentCopy = [] { return true; };
    UpdateChecker development(environment);
    development.startChecking();
    // The server still offers a valid policy, so a single check would have filled latestPolicy.
    test::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(development.latestPolicy());
}

// Gone while its check waits for the server, a checker ends that check and its loop at once (a
// leak check sees them left waiting) and publishes nothing.
TEST_F(UpdateCheckerTest, ACheckerGoneMidCheckEndsItsLoop)
{
    server.serve(200, R"({"latest_version":"2.0","min_supported_version":"1.0"})");
    // Holds the reply back long enough for the checker to be destroyed between the request's
    // arrival and its answer.
    server.delayMs = 300;
    auto checker = makeChecker(server.url());
    bool published = false;
    QObject::connect(checker.get(), &UpdateChecker::statusChanged, [&] { published = true; });
    checker->startChecking();
    ASSERT_TRUE(test::waitUntil([&] { return server.hits == 1; }));
    checker.reset();
    // Waits past the 300 ms delay, so a late reply would have had time to cause a signal.
    test::waitUntil([] { return false; }, 500);
    EXPECT_FALSE(published);
}

TEST(UpdateDevelopmentCopy, IsACopyNextToTheSourceTree)
{
    const QString checkout = test::testRoot() + "/checkout";
    QDir().mkpath(checkout + "/build/bin");
    const QString appDir = checkout + "/build";
    // The folders alone are not enough; the copy counts as a development one only once
    // CMakeLists.txt sits in the parent of the application folder.
    EXPECT_FALSE(UpdateChecker::isDevelopmentCopy(appDir, false));
    // The file stays empty, since its presence is what counts.
    QFile manifest(checkout + "/CMakeLists.txt");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    EXPECT_TRUE(UpdateChecker::isDevelopmentCopy(appDir, false));
    // A trailing slash must not make build itself pass for the parent folder.
    EXPECT_TRUE(UpdateChecker::isDevelopmentCopy(appDir + "/", false));
    // With true as the second argument the answer is no, even with the source tree beside it.
    EXPECT_FALSE(UpdateChecker::isDevelopmentCopy(appDir, true));
}
