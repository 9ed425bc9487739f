#include "ui/meetings/MeetingsView.h"

#include "MeetingsTestSupport.h"

#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMText.h"

#include "audio/SystemAudioCapture.h"
#include "records/CallLanguages.h"
#include "support/PulseTestServer.h"
#include "support/Soon.h"
#include "support/StandinRuntime.h"
#include "ui/design/QMButton.h"
#include "ui/meetings/MeetingListModel.h"

#include <QAction>
#include <QCoroTimer>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;
using namespace std::chrono_literals;
using Status = CallSession::Status;

namespace {

class MeetingsViewTest : public test::MeetingsFixture
{
protected:
    QAction* exportAll(MeetingsView* screen) const
    {
        return screen->findChild<QAction*>("meetings.exportAll");
    }
    static int rowOf(MeetingsView* screen, const QUuid& id)
    {
        return test::meetingRows(screen)->rowOf(id);
    }
    static void clickRow(MeetingsView* screen, int row)
    {
        const QRect rect =
            test::meetingsList(screen)->visualRect(test::meetingRows(screen)->index(row));
        QTest::mouseClick(test::meetingsList(screen)->viewport(), Qt::LeftButton, {},
                          rect.center());
    }
    QMConfirmDialog* deleteAlert() const
    {
        return window->findChild<QMConfirmDialog*>("meetings.deleteAlert");
    }
    static void press(QMConfirmDialog* box, const QString& text)
    {
        ASSERT_TRUE(box);
        QPushButton* button = box->button(text);
        ASSERT_TRUE(button) << "no button " << text.toStdString();
        button->click();
    }
};

TEST_F(MeetingsViewTest, WithoutMeetingsTheEmptyStateStartsAMeeting)
{
    auto model = makeScreenModel();
    model->setLiveTitle("left over");
    auto* screen = new MeetingsView(*model);
    QSignalSpy windows(screen, &MeetingsView::openWindowRequested);
    show(screen);

    EXPECT_EQ(screen->windowTitle(), "Meetings");
    EXPECT_TRUE(shown("meetings.emptyState"));
    EXPECT_FALSE(shown("meetings.topBar"));
    EXPECT_FALSE(shown("meetings.list"));
    EXPECT_FALSE(exportAll(screen)->isEnabled());
    EXPECT_EQ(exportAll(screen)->text(), "Export all meetings…");
    EXPECT_EQ(exportAll(screen)->toolTip(), "Save every meeting as a Markdown file");
    test::saveScreenshot(window.get(), "meetings-empty");

    auto* start = child<QMButton>("meetings.emptyStartMeeting");
    EXPECT_EQ(start->text(), "+ Start a meeting");
    EXPECT_EQ(start->toolTip(), "Start a new meeting");
    start->click();
    EXPECT_EQ(model->liveTitle(), "") << "the live state is cleared first";
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first().first().toString(), "live-panel");

    // Either block disables both start buttons; the terms name the reason first.
    model->setUpdateRequiredBlock(true);
    model->setUpdatedTermsPending(true);
    settle();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->toolTip(), "Agree to the updated Terms of Use to record new calls.");
    model->setUpdatedTermsPending(false);
    settle();
    EXPECT_FALSE(child<QMButton>("meetings.startMeeting")->isEnabled());
    EXPECT_EQ(start->toolTip(), "Update needed for new recordings. Install a supported version "
                                "to start new recordings.");
}

TEST_F(MeetingsViewTest, RowsShowEveryStatusAndOpenTheRightPlace)
{
    auto model = makeScreenModel();
    const QList<CallSession> sessions = {
        test::meetingWith(Status::recording(), "Recording call"),
        test::meetingWith(Status::paused(), "Paused call"),
        test::meetingWith(Status::queued(), "Queued call"),
        test::meetingWith(Status::processing(), "Processing call"),
        test::meetingWith(Status::done(), "  Done call  "),
        test::meetingWith(Status::failed("Transcription failed: <i>no audio</i>"), ""),
    };
    model->setCallSessions(sessions);
    auto* screen = new MeetingsView(*model);
    QSignalSpy windows(screen, &MeetingsView::openWindowRequested);
    QSignalSpy meetings(screen, &MeetingsView::meetingActivated);
    show(screen, {720, 900});
    EXPECT_TRUE(shown("meetings.list"));
    EXPECT_TRUE(shown("meetings.startMeeting"));
    EXPECT_FALSE(shown("meetings.showLivePanel"));
    EXPECT_FALSE(shown("meetings.emptyState"));
    EXPECT_TRUE(exportAll(screen)->isEnabled());

    const struct
    {
        const char* title;
        const char* meta;
        MeetingBadge badge;
        bool opensPanel;
        bool deletable;
    } cases[] = {
        {"Recording call", "Recording", MeetingBadge::live, true, false},
        {"Paused call", "Paused", MeetingBadge::paused, true, false},
        {"Queued call", "Queued", MeetingBadge::processing, false, false},
        {"Processing call", "Processing…", MeetingBadge::processing, false, false},
        {"Done call", "Mar 5, 2026, 9:30\u202fAM", MeetingBadge::review, false, true},
        {"Untitled meeting — 9:30\u202fAM", "Transcription failed: <i>no audio</i>",
         MeetingBadge::failed, false, true},
    };
    const QImage picture = test::meetingsList(screen)->viewport()->grab().toImage();
    for (int i = 0; i < 6; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.title);
        // Stored order, one row each.
        ASSERT_EQ(rowOf(screen, sessions[i].id), i);
        const QModelIndex index = test::meetingRows(screen)->index(i);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(index.data(MeetingListModel::MetaRole).toString(), QString::fromUtf8(c.meta));
        EXPECT_EQ(MeetingBadge(index.data(MeetingListModel::BadgeRole).toInt()), c.badge);

        // Only a recording row has the live edge (the live token); its left edge at mid-height.
        const QRect rect = test::meetingsList(screen)->visualRect(index);
        const QColor edge = picture.pixelColor(rect.left(), rect.top() + rect.height() / 2 - 4);
        const bool red = edge.red() > 200 && edge.green() < 90 && edge.blue() < 90;
        EXPECT_EQ(red, i == 0) << edge.name().toStdString();

        windows.clear();
        meetings.clear();
        clickRow(screen, i);
        if (c.opensPanel) {
            EXPECT_EQ(windows.size(), 1);
            EXPECT_TRUE(meetings.isEmpty());
        } else {
            EXPECT_TRUE(windows.isEmpty());
            ASSERT_EQ(meetings.size(), 1);
            EXPECT_EQ(meetings.first().first().toUuid(), sessions[i].id);
        }

        std::unique_ptr<QMenu> menu(screen->rowMenu(sessions[i]));
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), "Delete Meeting…");
        EXPECT_EQ(menu->actions().first()->isEnabled(), c.deletable);
    }
    test::saveScreenshot(window.get(), "meetings-every-status");

    // Sales pack on: a done meeting with a talk fraction shows the split instead of its date.
    QList<CallSession> withTalk = model->callSessions();
    withTalk[4].finalTalkFraction = 0.375;
    model->setCallSessions(withTalk);
    model->setSalesPackEnabled(true);
    settle();
    EXPECT_EQ(test::meetingRows(screen)->index(4).data(MeetingListModel::MetaRole).toString(),
              "You 38% · Them 62%");
    model->setSalesPackEnabled(false);
    settle();
    EXPECT_EQ(test::meetingRows(screen)->index(4).data(MeetingListModel::MetaRole).toString(),
              QString::fromUtf8("Mar 5, 2026, 9:30\u202fAM"));
}

TEST_F(MeetingsViewTest, DeletingAsksFirstAndRemovesTheStoredMeeting)
{
    auto model = makeScreenModel();
    const CallSession keep = test::meetingWith(Status::done(), "Keep me");
    const CallSession gone = test::meetingWith(Status::failed("No audio"), "Quote \"Q3\" <b>");
    model->setCallSessions({keep, gone});
    ASSERT_TRUE(QFile::exists(test::meetingFile(gone.id)));
    const QString folder = gone.sessionDirectory.toLocalFile();
    ASSERT_TRUE(QFileInfo(folder).isDir());
    auto* screen = new MeetingsView(*model);
    show(screen);

    // Cancel leaves everything as it was.
    std::unique_ptr<QMenu> menu(screen->rowMenu(gone));
    menu->actions().first()->trigger();
    QMConfirmDialog* alert = deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "Delete \"Quote \"Q3\" <b>\"?");
    EXPECT_EQ(alert->findChild<QMText*>("confirm.message")->text(),
              "This permanently deletes its transcript, summary, action items and notes from "
              "this computer. Action items already sent to Reminders stay there.");
    EXPECT_EQ(screen->deletingSession()->id, gone.id);
    test::saveScreenshot(alert, "meetings-delete-alert");
    press(alert, "Cancel");
    settle();
    EXPECT_FALSE(screen->deletingSession());
    EXPECT_EQ(model->callSessions().size(), 2);

    // Delete: the row, the file and the recording folder go.
    menu.reset(screen->rowMenu(gone));
    menu->actions().first()->trigger();
    press(deleteAlert(), "Delete");
    settle();
    EXPECT_FALSE(screen->deletingSession());
    EXPECT_EQ(rowOf(screen, gone.id), -1);
    EXPECT_EQ(rowOf(screen, keep.id), 0);
    EXPECT_FALSE(QFile::exists(test::meetingFile(gone.id)));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFile::exists(test::meetingFile(keep.id)));

    // Deleting the last meeting brings the empty state back.
    menu.reset(screen->rowMenu(keep));
    menu->actions().first()->trigger();
    press(deleteAlert(), "Delete");
    settle();
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(shown("meetings.emptyState"));
    EXPECT_FALSE(shown("meetings.list"));
}

TEST_F(MeetingsViewTest, ExportAllWritesEveryFinishedMeetingIntoTheChosenFolder)
{
    const QString folder = test::testRoot() + "/export-all";
    QDir().mkpath(folder);
    QStringList asked;
    QStringList revealed;
    auto model = makeScreenModel([&](AppServices& services) {
        services.chooseFolder = [&](QString message,
                                    QString button) -> QCoro::Task<std::optional<QString>> {
            asked = {message, button};
            co_return folder;
        };
        services.revealInFileManager = [&](const QString& path) { revealed.append(path); };
    });
    const CallSession done = test::meetingWith(Status::done(), "Done call");
    const CallSession failed =
        test::meetingWith(Status::failed("No audio"), "Failed call", 794482200.0);
    const CallSession processing =
        test::meetingWith(Status::processing(), "Busy call", 794568600.0);
    model->setCallSessions({done, failed, processing});
    auto* screen = new MeetingsView(*model);
    show(screen);

    ASSERT_TRUE(exportAll(screen)->isEnabled());
    exportAll(screen)->trigger();
    EXPECT_SOON_EQ(revealed, QStringList{folder});
    EXPECT_EQ(asked.value(1), "Export Here");
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList expected = {AppModel::meetingFileName(done), AppModel::meetingFileName(failed)};
    expected.sort();
    EXPECT_EQ(files, expected);
    QFile file(folder + "/" + AppModel::meetingFileName(done));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), model->meetingMarkdown(done));
}

TEST_F(MeetingsViewTest, ADamagedRecordingFolderPathIsNotRemoved)
{
    // A meeting file can name any folder; deleting the meeting must not take that folder.
    const QString outside = test::testRoot() + "/home/Documents";
    test::writeFile(outside + "/keep.txt", "mine");
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Crafted");
    session.sessionDirectory = QUrl::fromLocalFile(outside);
    model->setCallSessions({session});
    auto* screen = new MeetingsView(*model);
    show(screen);
    std::unique_ptr<QMenu> menu(screen->rowMenu(session));
    menu->actions().first()->trigger();
    press(deleteAlert(), "Delete");
    settle();
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

TEST_F(MeetingsViewTest, ManyAssignmentsInOneTurnRefreshOnceAndTheListScrollsToTheNewest)
{
    auto model = makeScreenModel();
    QList<CallSession> sessions;
    for (int i = 0; i < 30; ++i)
        sessions.append(test::meetingWith(Status::done(), QStringLiteral("Call %1").arg(i)));
    model->setCallSessions(sessions);
    auto* screen = new MeetingsView(*model);
    show(screen, {600, 500});
    QScrollBar* bar = test::child<QScrollArea>(screen, "meetings.scroll")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The newest (last) row's card ends at the bottom of the visible area.
    const auto newestCardBottomOnScreen = [&] {
        const int last = test::meetingRows(screen)->rowCount() - 1;
        const QRect rect =
            test::meetingsList(screen)->visualRect(test::meetingRows(screen)->index(last));
        const QPoint bottom = test::meetingsList(screen)->viewport()->mapTo(
            test::child<QScrollArea>(screen, "meetings.scroll")->widget(),
            QPoint(0, rect.bottom() + 1 - 8));
        return bottom.y() - bar->value();
    };
    EXPECT_EQ(newestCardBottomOnScreen(),
              test::child<QScrollArea>(screen, "meetings.scroll")->viewport()->height());

    QSignalSpy changed(test::meetingRows(screen), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(test::meetingRows(screen), &QAbstractItemModel::modelReset);
    for (const char* typed : {"A", "Ac", "Acm", "Acme"}) {
        sessions[3].title = typed;
        model->setCallSessions(sessions);
    }
    settle();
    EXPECT_EQ(changed.size(), 1) << "one refresh, one changed row";
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(test::meetingRows(screen)->index(3).data().toString(), "Acme");

    // A new meeting at the end: the list goes to it.
    bar->setValue(0);
    sessions.append(test::meetingWith(Status::queued(), "Newest"));
    model->setCallSessions(sessions);
    settle();
    QTest::qWait(20);
    EXPECT_EQ(newestCardBottomOnScreen(),
              test::child<QScrollArea>(screen, "meetings.scroll")->viewport()->height());
    test::saveScreenshot(window.get(), "meetings-scrolled-to-newest");
}

// A real call: the private sound server records a pipe microphone; the system audio start is
// held back so the "starting" state can be seen.
class MeetingsViewCallTest : public MeetingsViewTest
{
protected:
    static void SetUpTestSuite()
    {
        MeetingsViewTest::SetUpTestSuite();
        server = test::startSoundServer({.microphones = {{.name = QStringLiteral("mic1")}}});
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        MeetingsViewTest::SetUp();
        server->makeCurrent();
        test::installStandins({"whisper-server", "whisper-cli", "sherpa-onnx-vad", "llama-server"});
        for (const char* file : {"gemma4-e2b-q4.gguf", "whisper-base.en.bin"})
            test::writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        CallLanguages::setSelected({"en"});
    }
    static inline std::unique_ptr<test::PulseTestServer> server;
};

TEST_F(MeetingsViewCallTest, TheCallBeingRecordedLeadsBackToTheLivePanel)
{
    bool released = false;
    AppServices held = services();
    held.startSystemAudio = [&released](SystemAudioCapture& capture, QString path,
                                        bool onlyThisApp) -> QCoro::Task<void> {
        while (!released)
            co_await QCoro::sleepFor(20ms);
        co_await capture.start(std::move(path), onlyThisApp);
    };
    auto model = makeModel(std::move(held));
    auto* screen = new MeetingsView(*model);
    QSignalSpy windows(screen, &MeetingsView::openWindowRequested);
    QSignalSpy meetings(screen, &MeetingsView::meetingActivated);
    show(screen);
    ASSERT_TRUE(shown("meetings.emptyState"));

    model->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return model->isCaptureStarting(); }));
    settle();
    ASSERT_TRUE(model->currentSessionID());
    const QUuid id = *model->currentSessionID();
    // Starting: the top bar offers the way back instead of a new start.
    EXPECT_TRUE(shown("meetings.topBar"));
    EXPECT_TRUE(shown("meetings.showLivePanel"));
    EXPECT_FALSE(shown("meetings.startMeeting"));
    EXPECT_FALSE(shown("meetings.emptyState"));
    auto* back = child<QMButton>("meetings.showLivePanel");
    EXPECT_EQ(back->text(), "Show Live panel");
    EXPECT_EQ(back->kind(), QMButtonKind::outline);

    // The row of the call follows the live title as typed, trimmed.
    model->setLiveTitle("  Acme pricing ");
    settle();
    const int row = rowOf(screen, id);
    ASSERT_EQ(row, 0);
    const QModelIndex index = test::meetingRows(screen)->index(row);
    EXPECT_EQ(index.data().toString(), "Acme pricing");
    EXPECT_EQ(index.data(MeetingListModel::MetaRole).toString(), "Recording");
    EXPECT_TRUE(index.data(MeetingListModel::LiveBorderRole).toBool());
    clickRow(screen, row);
    back->click();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows.at(0).first().toString(), "live-panel");
    EXPECT_EQ(windows.at(1).first().toString(), "live-panel");
    EXPECT_TRUE(meetings.isEmpty());
    test::saveScreenshot(window.get(), "meetings-live-row");

    released = true;
    ASSERT_TRUE(
        test::waitUntil([&] { return model->isCapturing() && !model->isCaptureStarting(); }));
    model->pauseRecording();
    settle();
    EXPECT_EQ(test::meetingRows(screen)->index(0).data(MeetingListModel::MetaRole).toString(),
              "Paused");
    EXPECT_EQ(
        MeetingBadge(test::meetingRows(screen)->index(0).data(MeetingListModel::BadgeRole).toInt()),
        MeetingBadge::paused);
    EXPECT_FALSE(
        test::meetingRows(screen)->index(0).data(MeetingListModel::LiveBorderRole).toBool());
    EXPECT_TRUE(shown("meetings.showLivePanel"));

    // Discarded: nothing left, the empty state returns.
    model->discardRecording();
    settle();
    EXPECT_TRUE(shown("meetings.emptyState"));
    EXPECT_FALSE(shown("meetings.topBar"));
}

} // namespace
