/*
 * Drives a shown NoticeBand through the states its rows can take: updated terms, an available or
 * required update, a newer system needed, and an installation that failed. Most update tests put a
 * JSON policy in place, let the checker fetch it, give the event loop a turn and then read the
 * row's text, colours and buttons. Clicks are checked by what they leave behind, such as an opened
 * URL, a counted signal, a snooze or a stored preference. The band is handed the model, checker,
 * manager and services when it is built, so a test that needs a different one replaces it before
 * calling makeBand.
 */
#include "ShellTestSupport.h"

#include "support/Files.h"
#include "support/Soon.h"
#include "support/UpdatePackages.h"
#include "ui/design/QMText.h"
#include "ui/shell/ModelDownloadNotice.h"
#include "ui/shell/NoticeBand.h"
#include "ui/shell/NoticeLogic.h"
#include "ui/shell/NoticeRow.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace quillmere;
using namespace quillmere::test;

namespace {

class NoticeBandTest : public ShellFixture
{
protected:
    // The base fixture comes first because shellServices, which makes the checker and manager,
    // belongs to it. The band is left to each test, so that services or the manager can still be
    // exchanged before it is built.
    void SetUp() override
    {
        ShellFixture::SetUp();
        model = makeModel();
        services = shellServices();
        checker = services.makeUpdateChecker();
        manager = services.makePendingUpdateManager();
    }
    void TearDown() override
    {
        // The band goes while the model, checker and manager it was given are still alive, and
        // before the base fixture takes down its own state.
        band.reset();
        ShellFixture::TearDown();
    }

    // Fits the band to its content at a fixed width of 900. The height of 10 only serves until the
    // layout is known; adjustSize may change the width too, so the last resize sets 900 again with
    // the height the band asks for.
    void makeBand()
    {
        band = std::make_unique<NoticeBand>(*model, *checker, *manager, services);
        band->resize(900, 10);
        band->show();
        band->adjustSize();
        band->resize(900, band->sizeHint().height());
    }

    // Replaces the policy and waits for one full check against it. It can be called again in the
    // same test to play a policy that changed later.
    void check(const QJsonObject& body)
    {
        policy.setPolicy(body);
        await(checker->checkOnce());
        QTest::qWait(5); // the band redraws on the next turn
    }

    // Gives null when the band has no row of that name, and callers use the result unchecked, so
    // the name must match the row's object name exactly.
    NoticeRow* row(const char* name) const { return band->findChild<NoticeRow*>(name); }
    // The row's items show from the next turn of the event loop.
    QAbstractButton* button(const char* name) const
    {
        QTest::qWait(5);
        auto* b = band->findChild<QAbstractButton*>(name);
        // A button that exists but is hidden is returned as null, like a missing one, so comparing
        // with nullptr covers both. isVisibleTo asks about visibility relative to the band, not
        // about the band's own window.
        return b && b->isVisibleTo(band.get()) ? b : nullptr;
    }
    QString updateText() const
    {
        // Relies on the message being the first text found in the row; a row without texts gives
        // an empty string instead of failing.
        const auto texts = row("notice.update")->findChildren<QMText*>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }

    std::unique_ptr<AppModel> model;
    ShellServices services;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<PendingUpdateManager> manager;
    std::unique_ptr<NoticeBand> band;
};

} // namespace

TEST_F(NoticeBandTest, NothingToSayTakesNoSpace)
{
    makeBand();
    EXPECT_FALSE(row("notice.updatedTerms")->isVisible());
    EXPECT_FALSE(row("notice.update")->isVisible());
    EXPECT_FALSE(band->findChild<ModelDownloadNotice*>()->isVisible());
    // Hidden rows must not leave margins or spacing behind, so the height has to be exactly zero
    // and not merely small.
    EXPECT_EQ(band->sizeHint().height(), 0);
}

TEST_F(NoticeBandTest, UpdatedTermsNoticeAndReview)
{
    makeBand();
    int reviews = 0;
    QObject::connect(band.get(), &NoticeBand::reviewTermsRequested, [&] { ++reviews; });
    model->setUpdatedTermsPending(true);
    EXPECT_SOON(row("notice.updatedTerms")->isVisible());
    NoticeRow* terms = row("notice.updatedTerms");
    EXPECT_EQ(terms->foreground(), QMColor::Token::accent);
    EXPECT_EQ(terms->background(), QMColor::Token::accentWash);
    EXPECT_EQ(terms->findChild<QMText*>()->text(), NoticeLogic::updatedTermsText);
    QTest::mouseClick(button("notice.updatedTerms.review"), Qt::LeftButton);
    // The signal arrives within the click itself, so the count can be read without waiting.
    EXPECT_EQ(reviews, 1);
    saveScreenshot(band.get(), "shell-notice-terms");
    model->setUpdatedTermsPending(false);
    EXPECT_SOON(!row("notice.updatedTerms")->isVisible());
}

TEST_F(NoticeBandTest, AnAvailableUpdateCanBeSnoozedAndLinksToItsPage)
{
    makeBand();
    // The running version lies between 0.1 and 99.0, which makes the update optional: it can be
    // dismissed, and no export is offered.
    check({{"latest_version", "99.0"},
           {"min_supported_version", "0.1"},
           {"release_notes_url", "https://example.org/notes"}});
    NoticeRow* update = row("notice.update");
    ASSERT_TRUE(update->isVisible());
    EXPECT_EQ(update->foreground(), QMColor::Token::accent);
    EXPECT_EQ(update->background(), QMColor::Token::accentWash);
    EXPECT_EQ(updateText(), "Quillmere 99.0 is available.");
    EXPECT_EQ(button("notice.update.export"), nullptr);
    QTest::mouseClick(button("notice.update.getIt"), Qt::LeftButton);
    // The fixture's services note the URL here in place of opening a browser.
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl("https://example.org/notes")});
    saveScreenshot(band.get(), "shell-notice-available");

    QAbstractButton* dismiss = button("notice.update.dismiss");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip(), "Remind me later");
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    QTest::mouseClick(dismiss, Qt::LeftButton);
    // Dismissing goes through the checker's snooze. The row is hidden, not deleted, so the pointer
    // taken earlier is still good, and nothing is waited for because the row must go at once.
    EXPECT_TRUE(checker->isSnoozed());
    EXPECT_FALSE(update->isVisible());
}

// The update's link goes to the desktop through xdg-open; when nothing there takes the release
// page, a line after the link names it, and the next try that opens it takes the line away.
TEST_F(NoticeBandTest, AReleasePageNothingOpensIsNamedAfterItsLink)
{
    const QString bin = testRoot() + "/opener-bin";
    QDir().mkpath(bin);
    const auto xdgOpen = [&](const char* script) {
        QFile file(bin + "/xdg-open");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
        file.close();
        QFile::setPermissions(file.fileName(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The real opener takes the place of the one that only records URLs. This has to come before
    // makeBand, which passes the services on.
    services.desktop.openUrl = AppServices::production().openUrl;
    makeBand();
    check({{"latest_version", "99.0"},
           {"min_supported_version", "0.1"},
           {"release_notes_url", "https://example.org/notes"}});
    // Looked up afresh on each call, because the line is absent before a failure and gone again
    // after a success; a kept pointer could dangle.
    const auto line = [&] { return band->findChild<QMText*>("notice.update.unopened"); };
    ASSERT_NE(button("notice.update.getIt"), nullptr);
    EXPECT_EQ(line(), nullptr);

    // Only this folder: a desktop's own xdg-open must not be found (nor open anything).
    const QByteArray path = qgetenv("PATH");
    // The scripts still run with this narrow PATH: /bin/sh is named by its full path, and echo and
    // exit are built into the shell.
    qputenv("PATH", QFile::encodeName(bin));
    // The nonzero exit code is what tells that nothing opened the page.
    xdgOpen("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    QTest::mouseClick(button("notice.update.getIt"), Qt::LeftButton);
    EXPECT_SOON(line() && line()->isVisible());
    if (line()) {
        EXPECT_EQ(line()->text(), "Nothing on this computer opened https://example.org/notes.");
    }
    // The link is still there to try again.
    EXPECT_NE(button("notice.update.getIt"), nullptr);
    settle();
    saveScreenshot(band.get(), "shell-notice-unopened");

    xdgOpen("#!/bin/sh\nexit 0\n");
    QTest::mouseClick(button("notice.update.getIt"), Qt::LeftButton);
    EXPECT_SOON(line() == nullptr);
    // This wait is meant to run out. Its condition would only come true if the line came back, so
    // the 1500 ms give a late failure report time to show before the next check.
    test::waitUntil([&] { return line() != nullptr; }, 1500);
    EXPECT_EQ(line(), nullptr);
    // PATH belongs to the whole process, so later tests need the old value back.
    qputenv("PATH", path);
}

TEST_F(NoticeBandTest, ALinkToSomethingOtherThanAWebPageHasNoTarget)
{
    makeBand();
    check({{"latest_version", "99.0"},
           {"min_supported_version", "0.1"},
           {"release_notes_url", "file:///etc/passwd"}});
    // The button is still shown for a file URL but is disabled. QAbstractButton::click does
    // nothing on a disabled button, so no URL may be recorded.
    QAbstractButton* link = button("notice.update.getIt");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isEnabled());
    link->click();
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(NoticeBandTest, ARequiredUpdateStaysAndOffersTheExport)
{
    makeBand();
    // A minimum of 98.0 is above the running version, which turns the same latest version 99.0
    // into a required update. It cannot be dismissed, and the policy needs no release notes URL
    // for the link to appear.
    check({{"latest_version", "99.0"}, {"min_supported_version", "98.0"}});
    NoticeRow* update = row("notice.update");
    ASSERT_TRUE(update->isVisible());
    EXPECT_EQ(update->foreground(), QMColor::Token::live);
    EXPECT_EQ(update->background(), QMColor::Token::liveWash);
    EXPECT_TRUE(updateText().startsWith("Update needed for new recordings. Install a supported"));
    EXPECT_NE(button("notice.update.installCompatibleLink"), nullptr);
    EXPECT_EQ(button("notice.update.dismiss"), nullptr);
    QTest::mouseClick(button("notice.update.export"), Qt::LeftButton);
    EXPECT_EQ(exports, 1);
    saveScreenshot(band.get(), "shell-notice-required");
}

TEST_F(NoticeBandTest, TheNewerSystemNoticeFollowsASnoozeAndStaysDismissed)
{
    // No system reaches 999, so 99.0 cannot be installed here, while 50.0 asks for 0 and can. The
    // band therefore offers 50.0 first and keeps the note about 99.0 for when that offer is
    // snoozed.
    const QJsonObject needsNewer{
        {"latest_version", "99.0"},
        {"min_supported_version", "0.1"},
        {"releases", QJsonArray{QJsonObject{{"version", "99.0"}, {"minimum_macos", "999"}},
                                QJsonObject{{"version", "50.0"}, {"minimum_macos", "0"}}}}};
    makeBand();
    check(needsNewer);
    ASSERT_TRUE(checker->needsNewerOS());
    EXPECT_EQ(updateText(), "Quillmere 50.0 is available.");
    // The first dismissal snoozes the offer of 50.0, and the same row then turns to the note about
    // 99.0. The second one, below, dismisses that note by storing its version.
    QTest::mouseClick(button("notice.update.dismiss"), Qt::LeftButton);
    ASSERT_TRUE(row("notice.update")->isVisible());
    EXPECT_TRUE(updateText().startsWith("Quillmere 99.0 requires " + NoticeLogic::systemName() +
                                        " 999 or later. This computer runs "));
    saveScreenshot(band.get(), "shell-notice-newer-system");

    QTest::mouseClick(button("notice.update.dismiss"), Qt::LeftButton);
    EXPECT_FALSE(row("notice.update")->isVisible());
    EXPECT_EQ(Preferences::stringValue(NoticeLogic::dismissedNewerOSKey), "99.0");

    // After a relaunch it stays hidden for 99.0, and shows again for a later version.
    band.reset();
    // Assigning destroys the old checker, hence the band's reset before it. The row stays hidden
    // only if both the snooze and the dismissed version outlived that checker: without the snooze,
    // 50.0 would be offered again.
    checker = services.makeUpdateChecker();
    makeBand();
    check(needsNewer);
    EXPECT_FALSE(row("notice.update")->isVisible());
    QJsonObject later = needsNewer;
    // The stored 99.0 no longer matches 99.1, so the note returns, while the unchanged 50.0 stays
    // snoozed.
    later["latest_version"] = "99.1";
    later["releases"] = QJsonArray{QJsonObject{{"version", "99.1"}, {"minimum_macos", "999"}},
                                   QJsonObject{{"version", "50.0"}, {"minimum_macos", "0"}}};
    check(later);
    ASSERT_TRUE(row("notice.update")->isVisible());
    EXPECT_TRUE(updateText().startsWith("Quillmere 99.1 requires"));
}

// The reason comes from the installer's note; with no copy of that version at hand there is
// nothing to install from here.
TEST_F(NoticeBandTest, AnUpdateThatCouldNotBeInstalledIsToldWithItsReasonUntilDismissed)
{
    // The first line of the note is the version, the second a word for the reason. The manager
    // from SetUp was made before the note existed, so a new one is built below to pick it up.
    test::writeFile(PendingUpdateManager::installFailureNotePath(), "99.0\nmove\n");
    const QString version = QCoreApplication::applicationVersion();
    // The version is 1.0 only while the manager is built, yet the notice shown later must still
    // name 1.0 as the running one.
    QCoreApplication::setApplicationVersion("1.0");
    manager = services.makePendingUpdateManager();
    QCoreApplication::setApplicationVersion(version);
    makeBand();
    NoticeRow* failed = row("notice.updateNotInstalled");
    ASSERT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->foreground(), QMColor::Token::warning);
    EXPECT_EQ(failed->findChild<QMText*>("notice.updateNotInstalled.text")->text(),
              "The update to Quillmere 99.0 couldn't be installed, so Quillmere 1.0 is still "
              "running. The installer couldn't put the new copy beside the installed one; the "
              "disk may be full.");
    EXPECT_EQ(button("notice.updateNotInstalled.install"), nullptr);
    settle();
    saveScreenshot(band.get(), "shell-notice-not-installed");
    QTest::mouseClick(button("notice.updateNotInstalled.dismiss"), Qt::LeftButton);
    EXPECT_SOON(!failed->isVisible());
    EXPECT_EQ(band->sizeHint().height(), 0);
    // Dismissed for this run; the version stays held back from the schedule.
    EXPECT_TRUE(manager->installFailure());
}

// An installation that failed for want of room waits for the user: the notice gives the room
// needed and installs when asked.
TEST_F(NoticeBandTest, AnInstallationThatFailedIsInstalledWhenTheUserAsks)
{
    SigningKey key;
    // The key must be stored before the download, since the package is signed with the other half
    // of this fresh pair.
    Preferences::setString("com.quillmere.updatePublicKey", key.publicBase64());
    AppSpec release;
    release.version = "99.0";
    const QByteArray zip = packageOf(release);
    LoopbackHttpServer packages;
    packages.server().Get("/Quillmere-99.0.zip",
                          [&](const httplib::Request&, httplib::Response& res) {
                              res.set_content(zip.toStdString(), "application/zip");
                          });
    const std::string signature = key.sign(zip).toStdString();
    // The signature is served under the package's own path with .sig added.
    packages.server().Get("/Quillmere-99.0.zip.sig",
                          [&](const httplib::Request&, httplib::Response& res) {
                              res.set_content(signature, "text/plain");
                          });
    packages.start();

    // The environment below captures this by reference, so changing it later changes the free
    // space the manager sees.
    qint64 free = 1'000'000;
    PendingUpdateManager::Environment environment;
    environment.isDevelopmentCopy = [] { return false; };
    environment.applicationDirectory = updateAppDir;
    environment.freeSpace = [&](const QString&) { return std::optional<qint64>(free); };
    environment.sameFileSystem = [](const QString&, const QString&) { return false; };
    manager = std::make_unique<PendingUpdateManager>(environment);
    int installs = 0;
    QObject::connect(manager.get(), &PendingUpdateManager::installerStarted, [&] { ++installs; });
    makeBand();
    // The checksum is taken over the same bytes the server hands out, so the package can reach the
    // staged state.
    manager->downloadIfNeeded("99.0", packages.url("/Quillmere-99.0.zip"),
                              QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex());
    ASSERT_TRUE(test::waitUntil([&] {
        return manager->state().kind == PendingUpdateManager::State::Kind::staged;
    })) << manager->state().failure.toStdString();
    // The update is staged, but with 1,000,000 bytes free the installer must not start; the
    // failure shows in the band instead.
    manager->checkIfTimeToApply(true);
    EXPECT_EQ(installs, 0);

    NoticeRow* failed = row("notice.updateNotInstalled");
    EXPECT_SOON(failed->isVisible());
    const QString text = failed->findChild<QMText*>("notice.updateNotInstalled.text")->text();
    // The room needed depends on the package's size, so its number is left out of the match. The
    // free 1,000,000 bytes read as 1.0 MB, and the folder named is the one that holds the
    // application folder.
    EXPECT_TRUE(text.contains(" MB free in \"" + QFileInfo(updateAppDir).path() +
                              "\", which has 1.0 MB free."))
        << text.toStdString();
    settle();
    saveScreenshot(band.get(), "shell-notice-not-installed-no-room");

    free = 1'000'000'000;
    // With 1,000,000,000 bytes free, the same staged package installs on the click, without
    // another download being asked for.
    QTest::mouseClick(button("notice.updateNotInstalled.install"), Qt::LeftButton);
    EXPECT_EQ(installs, 1);
    // The installer ends by removing its script: nothing runs on once the test's folder goes.
    EXPECT_TRUE(test::waitUntil(
        [] {
            return QDir(QDir::tempPath())
                .entryList({"quillmere-apply-update-*.sh"}, QDir::Files)
                .isEmpty();
        },
        15000));
}
