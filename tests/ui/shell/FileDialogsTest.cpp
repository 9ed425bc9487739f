// The application's panels: Qt's own file dialog with its labels, driven like a user would, from
// the required-update notice's export to the Markdown files in the chosen folder; and a panel
// that goes away without a choice answers as a cancel.

#include "ShellTestSupport.h"

#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/NoticeBand.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// Expected as the panel's window title, word for word.
const char* const exportMessage =
    "Choose a folder for your meetings. Each meeting is saved as a Markdown file.";

// The one panel on screen, once it shows.
QFileDialog* shownPanel()
{
    // Stays null if no panel shows before the wait gives up, so callers check it. The search keeps
    // the last match and therefore relies on one panel being open at a time.
    QFileDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// Judges by visibility: a panel that is hidden but not yet deleted counts as gone. It takes no
// arguments, so it can be handed to waitUntil as it is.
bool noPanelShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(w) && w->isVisible())
            return false;
    return true;
}

QPushButton* acceptButton(QFileDialog* panel)
{
    // The button is found by its role, because its label is one of the things under test. Panels
    // that open or choose a folder have an Open button and a save panel has Save, so Open is tried
    // first. The result is null when there is no button box or neither button.
    auto* box = panel->findChild<QDialogButtonBox*>();
    return box ? box->button(QDialogButtonBox::Open) ? box->button(QDialogButtonBox::Open)
                                                     : box->button(QDialogButtonBox::Save)
               : nullptr;
}

QString read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, which then shows up as a mismatch
    // with the expected text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

CallSession meeting(const QString& title, QDateTime start,
                    CallSession::Status status = CallSession::Status::done())
{
    // Keeps the clock figures and changes what they refer to: 9:30 local becomes 9:30 UTC, the
    // same instant whatever time zone the machine is in.
    start.setTimeSpec(Qt::UTC);
    CallSession s =
        CallSession::makeNew(QUuid::createUuid(), {}, {}, {}, false, Json::fromDateTime(start));
    s.title = title;
    s.status = status;
    return s;
}

// Runs a panel request to its end, recording that it ended.
template <typename T> QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>& answer)
{
    // The optional stays empty until the task has finished, so has_value() means the panel
    // answered. For a folder or a file the answer is itself an optional: the outer one says that
    // it came, the inner one whether something was chosen. The coroutine writes through a
    // reference, so the caller's variable must live until then.
    answer = co_await std::move(task);
}

class FileDialogsTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        AppServices withReveal = services();
        // Records the path instead of opening a file manager. It is set before withPanels() takes
        // the services over, so the model is built with it.
        withReveal.revealInFileManager = [this](const QString& path) { revealed << path; };
        model = makeModel(FileDialogs::withPanels(std::move(withReveal)));
    }
    void TearDown() override
    {
        // The band was given references to the model, the checker and the manager, so it goes
        // first. Left to the members' own order it would outlive the checker and the manager,
        // which are declared after it.
        band.reset();
        model.reset();
        ShellFixture::TearDown();
    }

    QString emptyFolder(const QString& name)
    {
        const QString folder = testRoot() + "/" + name;
        // Clears what an earlier run may have left, since the tests compare the folder's full
        // contents.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    std::unique_ptr<AppModel> model;
    std::unique_ptr<NoticeBand> band;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<PendingUpdateManager> manager;
    QStringList revealed;
};

} // namespace

TEST_F(FileDialogsTest, TheRequiredUpdateNoticeExportsEveryFinishedMeetingWhereThePanelSays)
{
    const Account acme = model->accountStore().createAccount("Acme");
    const Contact ann = model->accountStore().createContact("Ann", std::nullopt, acme.id);
    CallSession kickoff = meeting("Kickoff", QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    kickoff.accountID = acme.id;
    kickoff.contactID = ann.id;
    MeetingSummary summary;
    summary.summary = "They want the Team plan.";
    ActionItem quote;
    quote.text = "Send the quote";
    quote.owner = "Ann";
    quote.due = "Friday";
    summary.actionItems = {quote};
    kickoff.meetingSummary = summary;
    TranscriptTurn hello;
    hello.speaker = "Them";
    hello.text = "Hello there.";
    // Appears as [1:05] in the export: 65.9 seconds are cut down to 65, where rounding would give
    // 1:06.
    hello.start = 65.9;
    kickoff.mergedTranscript = {hello};
    CallSession weekly = meeting("Weekly sync", QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
    weekly.notes = "First.";
    // The same title and start as the meeting before, so both want the same file name. This one
    // has no notes, which later shows which of the two was given the number.
    CallSession weeklyAgain = meeting("Weekly sync", QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
    // The colon, slash and question mark in the title cannot all stand in a file name; the failed
    // status still counts as finished.
    CallSession failed =
        meeting("Q3: pricing / next steps?", QDateTime(QDate(2026, 3, 6), QTime(14, 15)),
                CallSession::Status::failed("The recording was empty."));
    // Still being processed, so it must be missing from the exported files.
    CallSession running = meeting("Still processing", QDateTime(QDate(2026, 3, 7), QTime(8, 0)),
                                  CallSession::Status::processing());
    model->setCallSessions({kickoff, weekly, running, weeklyAgain, failed});

    ShellServices shell = shellServices();
    shell.exportAllMeetings = ShellServices::production().exportAllMeetings; // the real export
    checker = shell.makeUpdateChecker();
    manager = shell.makePendingUpdateManager();
    band = std::make_unique<NoticeBand>(*model, *checker, *manager, shell);
    band->resize(900, 80);
    band->show();
    // The minimum supported version lies above the running one, which turns the notice into the
    // required update that carries the export button.
    policy.setPolicy({{"latest_version", "99.0"}, {"min_supported_version", "98.0"}});
    await(checker->checkOnce());
    QAbstractButton* exportButton = nullptr;
    // Looked up anew on each round, because the band may create the button only after the check's
    // result has come in.
    ASSERT_TRUE(waitUntil([&] {
        exportButton = band->findChild<QAbstractButton*>("notice.update.export");
        return exportButton && exportButton->isVisible();
    }));

    // Escape: nothing is written and nothing revealed.
    const QString untouched = emptyFolder("not-chosen");
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QFileDialog* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    // Points the panel at a folder known to be empty, so a file written in spite of the cancel
    // would be found there.
    panel->setDirectory(untouched);
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil(noPanelShown));
    // Gives the code waiting for the panel time to run on; checking at once could pass merely
    // because nothing had happened yet.
    QTest::qWait(20);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(QDir(untouched).isEmpty());
    EXPECT_FALSE(model->captureError());

    // Chosen: Qt's own panel with the labels asked for, and every finished meeting written.
    const QString folder = emptyFolder("meetings");
    QTest::mouseClick(exportButton, Qt::LeftButton);
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    // Qt's file dialog allows creating folders only while its read-only option is off.
    EXPECT_FALSE(panel->testOption(QFileDialog::ReadOnly)) << "new folders can be made";
    EXPECT_EQ(panel->windowTitle(), exportMessage);
    // No entry is selected afterwards, so accepting the panel answers the directory it is showing.
    panel->setDirectory(folder);
    QPushButton* accept = acceptButton(panel);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text(), "Export Here");
    // A click on a hidden or disabled button would be lost, and the test would then wait for an
    // export that never began.
    ASSERT_TRUE(waitUntil([&] { return accept->isVisible() && accept->isEnabled(); }));
    saveScreenshot(panel, "shell-export-panel");
    QTest::mouseClick(accept, Qt::LeftButton);

    // Revealing the folder is taken as the sign that the export is complete, since the files are
    // read right after it. If it does not happen, the model's error is printed as the likely
    // reason.
    ASSERT_TRUE(waitUntil([&] { return !revealed.isEmpty(); }))
        << model->captureError().value_or("").toStdString();
    EXPECT_EQ(revealed, QStringList{folder});
    EXPECT_FALSE(model->captureError());
    // Five meetings give four files, as the one being processed is left out. Characters unfit for
    // a file name become hyphens, so "Q3: pricing / next steps?" turns into "Q3- pricing - next
    // steps-". "Weekly sync 2.md" is listed before "Weekly sync.md" because a space sorts before a
    // full stop.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"2026-03-05 0930 Kickoff.md", "2026-03-06 1000 Weekly sync 2.md",
                           "2026-03-06 1000 Weekly sync.md",
                           "2026-03-06 1415 Q3- pricing - next steps-.md"}));
    // The escape before AM is a narrow no-break space, so an ordinary space in its place would
    // fail the comparison. This is the one meeting with an account, a contact, a summary and a
    // transcript; in the files below, sections without content leave no heading behind.
    EXPECT_EQ(read(folder + "/2026-03-05 0930 Kickoff.md"),
              QString::fromUtf8("# Kickoff\n\n"
                                "- Date: March 5, 2026 at 9:30\u202fAM\n"
                                "- Account: Acme\n"
                                "- Contact: Ann\n"
                                "\n## Summary\n\nThey want the Team plan.\n"
                                "\n## Action items\n\n- [ ] Send the quote (Ann, due Friday)\n"
                                "\n## Transcript\n\n**Them** [1:05]: Hello there.\n\n"));
    EXPECT_EQ(read(folder + "/2026-03-06 1000 Weekly sync.md"),
              QString::fromUtf8("# Weekly sync\n\n- Date: March 6, 2026 at 10:00\u202fAM\n"
                                "\n## Notes\n\nFirst.\n"));
    // The number belongs to the file name alone; the heading keeps the plain title.
    EXPECT_EQ(read(folder + "/2026-03-06 1000 Weekly sync 2.md"),
              QString::fromUtf8("# Weekly sync\n\n- Date: March 6, 2026 at 10:00\u202fAM\n"));
    // The heading keeps the characters that the file name had to give up, and the reason for the
    // failure stands in for the content.
    EXPECT_EQ(read(folder + "/2026-03-06 1415 Q3- pricing - next steps-.md"),
              QString::fromUtf8("# Q3: pricing / next steps?\n\n"
                                "- Date: March 6, 2026 at 2:15\u202fPM\n"
                                "- Processing failed: The recording was empty.\n"));
    EXPECT_TRUE(waitUntil(noPanelShown));
}

TEST_F(FileDialogsTest, EveryPanelIsQtsOwnAndAnswersNothingWhenItGoesAwayWithoutAChoice)
{
    const AppServices& panels = model->services();
    // Three ways for a panel to vanish without a choice. Deleting it is the hardest case, as the
    // one waiting must still be answered although the dialog no longer exists.
    enum class Ending { escape, windowClosed, destroyed };
    for (const Ending ending : {Ending::escape, Ending::windowClosed, Ending::destroyed}) {
        SCOPED_TRACE(int(ending));
        // Ends the shown panel as the user or the application would.
        const auto end = [&](const char* kind) {
            SCOPED_TRACE(kind);
            QFileDialog* panel = shownPanel();
            if (!panel) {
                // Leaves the lambda only. The wait for the answer that follows end() then stops
                // the test.
                ADD_FAILURE() << "no panel shown";
                return;
            }
            EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
            switch (ending) {
            case Ending::escape:
                QTest::keyClick(panel, Qt::Key_Escape);
                break;
            case Ending::windowClosed:
                panel->close();
                break;
            case Ending::destroyed:
                delete panel;
                break;
            }
        };

        std::optional<std::optional<QString>> folder;
        into(panels.chooseFolder("Pick one", "Use"), folder);
        // The panel is checked with a plain if, because end() reports a missing one itself.
        if (QFileDialog* panel = shownPanel()) {
            EXPECT_EQ(panel->windowTitle(), "Pick one");
            EXPECT_EQ(acceptButton(panel)->text(), "Use");
        }
        end("folder");
        // The answer arrives through the event loop after the panel has gone, so it is waited for
        // and not read at once.
        ASSERT_TRUE(waitUntil([&] { return folder.has_value(); }));
        EXPECT_EQ(*folder, std::nullopt);

        std::optional<std::optional<QString>> saved;
        into(panels.chooseSaveFile("Notes.md"), saved);
        end("save");
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, std::nullopt);

        // Opening answers a list, so a cancel is an empty list and one optional is enough to tell
        // that the answer came.
        std::optional<QList<QUrl>> opened;
        into(panels.chooseToOpen({false, {"Documents (*.txt)"}}), opened);
        end("open");
        ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
        EXPECT_TRUE(opened->isEmpty());
        // The next round must start with no panel on screen, or shownPanel() could pick up this
        // one.
        EXPECT_TRUE(waitUntil(noPanelShown));
    }
}

TEST_F(FileDialogsTest, TheSavePanelAnswersTheFileTheUserNamed)
{
    const QString folder = emptyFolder("saved");
    std::optional<std::optional<QString>> saved;
    into(model->services().chooseSaveFile("Kickoff.md"), saved);
    QFileDialog* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    // The directory comes first, because the bare file name selected next is taken relative to it.
    panel->setDirectory(folder);
    panel->selectFile("Kickoff.md");
    QPushButton* save = acceptButton(panel);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    // The answer is the full path of the named file, which need not exist yet.
    EXPECT_EQ(*saved, std::optional<QString>(folder + "/Kickoff.md"));
}

TEST_F(FileDialogsTest, AMarkdownExportIsSavedAsMarkdownAnyOtherAsNamed)
{
    // The name typed without an extension: a meeting's Markdown gets ".md", a document keeps
    // exactly what was typed.
    const struct
    {
        // The name the caller suggests; its extension is what sets the two cases apart, since the
        // user types "Kickoff" in both.
        const char* proposed;
        bool markdown;
        const char* saved;
    } cases[] = {
        {"2026-03-10 0900 Kickoff.md", true, "/Kickoff.md"},
        {"Price list.pdf", false, "/Kickoff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        // A folder of its own for each case, empty at the start, so no existing file can bring up
        // a question about overwriting.
        const QString folder = emptyFolder(QString("typed-%1").arg(c.markdown));
        std::optional<std::optional<QString>> saved;
        into(model->services().chooseSaveFile(c.proposed), saved);
        QFileDialog* panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        // The Markdown filter belongs to the .md proposal; the document's panel must not offer it.
        EXPECT_EQ(panel->nameFilters().contains("Markdown (*.md)"), c.markdown);
        panel->setDirectory(folder);
        // Replaces the proposed name by one without an extension. The first case then answers
        // "/Kickoff.md" and the second "/Kickoff", with no ".pdf" added.
        panel->selectFile("Kickoff");
        QTest::mouseClick(acceptButton(panel), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, std::optional<QString>(folder + c.saved));
    }
}

TEST_F(FileDialogsTest, TheSetupScreensFolderPanelIsQtsOwnWithItsButton)
{
    // The setup screens take the model's panels: the copy of the legal texts names its button,
    // connecting a folder during onboarding names none and keeps Qt's.
    std::optional<std::optional<QString>> folder;
    into(model->services().chooseFolder("Choose a folder", "Save here"), folder);
    QFileDialog* panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    ASSERT_NE(acceptButton(panel), nullptr);
    EXPECT_EQ(acceptButton(panel)->text(), "Save here");
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return folder.has_value(); }));
    EXPECT_EQ(*folder, std::nullopt);

    // Emptied before it is used again; otherwise the wait below would be satisfied by the first
    // panel's answer.
    folder.reset();
    into(model->services().chooseFolder(QString(), QString()), folder);
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(acceptButton(panel), nullptr);
    // With no label asked for, the wording is Qt's and may depend on the language, so it is enough
    // that the button has some text.
    EXPECT_FALSE(acceptButton(panel)->text().isEmpty());
    QTest::keyClick(panel, Qt::Key_Escape);
    // The panel is answered before the test ends, because the waiting coroutine still refers to
    // the local variable.
    ASSERT_TRUE(waitUntil([&] { return folder.has_value(); }));
}
