/*
 * Shows a ReviewView in a test window and checks what it displays and what it writes back for
 * missing, queued, failed, finished, tagged, deleted and exported meetings. Each test builds a
 * model, fills it with setCallSessions, shows a view on one meeting id and then finds widgets and
 * actions by object name. Model changes flow towards the view, and settle() usually runs between
 * such a change and the checks that depend on it. Edits flow the other way, from key events
 * through the view into the model and the meeting's JSON file.
 */
#include "ui/meetings/ReviewView.h"

#include "MeetingsTestSupport.h"

#include "support/Await.h"
#include "support/Soon.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMText.h"

#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMTalkRatioBar.h"
#include "ui/design/QMText.h"

#include <QAction>
#include <QCoroTimer>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quillmere;
using namespace std::chrono_literals;
using Status = CallSession::Status;

namespace {

class ReviewViewTest : public test::MeetingsFixture
{
protected:
    // Searches the whole object tree below the view and gives null when no action has that name.
    // Callers mostly use the result at once, so the object names here and in the view must stay in
    // step.
    QAction* action(ReviewView* screen, const char* name) const
    {
        return screen->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Opens the file anew on every call, so the result is what is on disk now, not what the model
    // holds in memory. An unreadable file or one that isn't a JSON object gives an empty object,
    // whose values read as empty strings.
    static QJsonObject stored(const QUuid& id)
    {
        QFile file(test::meetingFile(id));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The ASSERT macros return from this helper alone, which is why it returns void. After a null
    // dialog or an unknown button text the failure is recorded, but the calling test carries on
    // with its next line.
    static void press(QMConfirmDialog* box, const QString& text)
    {
        ASSERT_TRUE(box);
        QPushButton* button = box->button(text);
        ASSERT_TRUE(button) << "no button " << text.toStdString();
        button->click();
    }
};

TEST_F(ReviewViewTest, AMeetingThatIsGoneShowsOnlyItsAbsence)
{
    auto model = makeScreenModel();
    const CallSession session = test::meetingWith(Status::done(), "Weekly sync");
    model->setCallSessions({session});

    // A fresh random id matches nothing in the model, so the view starts out in its not-found
    // state, although the model does hold another meeting.
    auto* unknown = new ReviewView(*model, QUuid::createUuid());
    show(unknown);
    EXPECT_TRUE(shown("review.notFound"));
    EXPECT_EQ(child<QMText>("review.notFound")->text(), "This meeting is no longer available.");
    EXPECT_FALSE(shown("review.column"));
    EXPECT_EQ(unknown->windowTitle(), "Review");
    EXPECT_FALSE(action(unknown, "review.delete")->isEnabled());
    EXPECT_EQ(action(unknown, "review.delete")->toolTip(),
              "A meeting can be deleted once it has finished processing");
    test::saveScreenshot(window.get(), "review-not-found");

    // Removed elsewhere while shown, with the delete alert open: the alert names "this meeting".
    auto* screen = new ReviewView(*model, session.id);
    show(screen);
    EXPECT_EQ(screen->windowTitle(), "Weekly sync");
    EXPECT_TRUE(shown("review.column"));
    // Opens the alert directly rather than through the action, and returns with the alert still
    // open, so the model can change underneath it.
    screen->confirmDelete();
    auto* alert = child<QMConfirmDialog>("review.deleteAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete \"Weekly sync\"?");
    model->setCallSessions({});
    settle();
    EXPECT_TRUE(shown("review.notFound"));
    EXPECT_FALSE(shown("review.column"));
    EXPECT_EQ(screen->windowTitle(), "Review");
    // The open dialog is the same object as before; its title has to follow the model, not keep
    // the name it was opened with.
    EXPECT_EQ(alert->title(), "Delete \"this meeting\"?");
    press(alert, "Cancel");
}

// One view lives through queued, processing, failed and done, so each step also checks that
// whatever the previous state showed is updated or hidden in place.
TEST_F(ReviewViewTest, TheFrameFollowsProcessingAndShowsOnlyWhatTheMeetingHas)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::queued(), "Pricing call");
    // The fraction is there from the start, so the ratio bar's absence below depends on the sales
    // pack setting and not on a lack of data.
    session.finalTalkFraction = 0.42;
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {720, 900});

    EXPECT_TRUE(shown("review.statusBanner"));
    EXPECT_TRUE(shown("review.statusSpinner"));
    EXPECT_EQ(child<QMText>("review.statusText")->text(),
              "Queued — this meeting will start processing shortly.");
    EXPECT_FALSE(action(screen, "review.delete")->isEnabled());
    EXPECT_FALSE(shown("review.talkRatio")) << "sales pack off";
    EXPECT_FALSE(shown("review.diarizationNotice"));
    EXPECT_FALSE(shown("review.transcriptionNotice"));

    session.status = Status::processing();
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(child<QMText>("review.statusText")->text(),
              "Processing — transcribing and summarizing this call. The summary and action items "
              "below will fill in once it's done.");

    // The tags in the reason must come out literally: the label's text is compared with the raw
    // string, neither stripped nor escaped.
    session.status = Status::failed("Whisper stopped <b>early</b>");
    session.diarizationDegraded = true;
    session.transcriptionDegraded = true;
    model->setCallSessions({session});
    model->setSalesPackEnabled(true);
    settle();
    EXPECT_FALSE(shown("review.statusSpinner"));
    auto* text = child<QMText>("review.statusText");
    EXPECT_EQ(text->text(), "This meeting couldn't be processed: Whisper stopped <b>early</b>");
    EXPECT_EQ(text->colorToken(), QMColor::Token::live);
    EXPECT_TRUE(action(screen, "review.delete")->isEnabled());
    EXPECT_EQ(action(screen, "review.delete")->toolTip(), "Delete this meeting");
    ASSERT_TRUE(shown("review.talkRatio"));
    auto* bar = child<QMTalkRatioBar>("review.talkRatio");
    EXPECT_DOUBLE_EQ(bar->micFraction(), 0.42);
    EXPECT_EQ(bar->target(), (QMTalkRatioBar::Target{0.35, 0.45}));
    // Both notices, speaker separation first.
    ASSERT_TRUE(shown("review.diarizationNotice"));
    ASSERT_TRUE(shown("review.transcriptionNotice"));
    // y() is relative to the parent widget, so this comparison means something only while both
    // notices sit in the same container.
    EXPECT_LT(child<QWidget>("review.diarizationNotice")->y(),
              child<QWidget>("review.transcriptionNotice")->y());
    EXPECT_EQ(child<QMDegradedNotice>("review.transcriptionNotice")->text(),
              "This transcript used a smaller backup model because the main one couldn't load — "
              "it may be less accurate than usual.");
    test::saveScreenshot(window.get(), "review-failed-with-notices");

    // Done: no banner; a hidden part leaves no gap (the notes follow the tag row by one gap).
    session.status = Status::done();
    // The same session value is reused from step to step, so the flags set for the failed state
    // have to be cleared by hand.
    session.diarizationDegraded = false;
    session.transcriptionDegraded = false;
    model->setCallSessions({session});
    model->setSalesPackEnabled(false);
    settle();
    EXPECT_FALSE(shown("review.statusBanner"));
    EXPECT_FALSE(shown("review.talkRatio"));
    const QWidget* tagRow = child<QWidget>("review.tagRow");
    // The notes editor sits inside a block of its own; the block, not the editor, is what is laid
    // out below the tag row.
    const QWidget* notesBlock = child<QWidget>("review.notes")->parentWidget();
    // Bottom edge of the tag row to top edge of the block. With the row at y 100 and 24 high, the
    // block must start at 140; spacing left behind by a hidden part would make the difference
    // larger than 16.
    EXPECT_EQ(notesBlock->y() - (tagRow->y() + tagRow->height()), 16);
}

TEST_F(ReviewViewTest, TypingRenamesOnEveryKeyAndTheFieldKeepsWhatIsTyped)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "");
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen);
    auto* field = child<QLineEdit>("review.titleField");
    EXPECT_EQ(field->text(), "");
    // The character before AM is a narrow no-break space (U+202F); an ordinary space there would
    // not compare equal.
    EXPECT_EQ(field->placeholderText(),
              QString::fromUtf8("Untitled meeting — Mar 5, 2026, 9:30\u202fAM"));
    EXPECT_EQ(screen->windowTitle(), field->placeholderText());

    field->setFocus();
    window->activateWindow();
    // Window activation can arrive later through the event loop, and hasFocus() stays false until
    // then. Typing must wait, because the checks below rely on the field being the one in use.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    QStringList onDisk;
    // Records the stored title after each of the 11 keys. Index 0 holds "Q", index 1 "Q3", and
    // index 2 again "Q3", because the typed "Q3 " is trimmed before it is stored.
    for (const QChar key : QStringLiteral("Q3 pricing ")) {
        QTest::keyClick(field, key.toLatin1());
        settle();
        onDisk.append(stored(session.id).value("title").toString());
    }
    // The field keeps the trailing space the user is typing; the model stores the trimmed text,
    // and the file follows every key.
    EXPECT_EQ(field->text(), "Q3 pricing ");
    EXPECT_EQ(model->callSessions().first().title, "Q3 pricing");
    EXPECT_EQ(onDisk.first(), "Q");
    EXPECT_EQ(onDisk.at(2), "Q3") << "the space after Q3 is not stored";
    EXPECT_EQ(onDisk.last(), "Q3 pricing");
    EXPECT_EQ(screen->windowTitle(), "Q3 pricing");

    // A change from elsewhere does not overwrite the field being edited ...
    session = model->callSessions().first();
    session.title = "Renamed elsewhere";
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(field->text(), "Q3 pricing ");
    // ... and shows once the user leaves it.
    child<QPlainTextEdit>("review.notes")->setFocus();
    // Losing focus is what lets the field take the model's title, so the check must not run before
    // the focus has really moved.
    ASSERT_TRUE(test::waitUntil([&] { return !field->hasFocus(); }));
    settle();
    EXPECT_EQ(field->text(), "Renamed elsewhere");

    // A stored title of spaces shows as spaces; the navigation title falls back.
    session.title = "   ";
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(field->text(), "   ");
    EXPECT_EQ(screen->windowTitle(),
              QString::fromUtf8("Untitled meeting — Mar 5, 2026, 9:30\u202fAM"));
}

// Covers four cases: built light and shown light, then dark; built dark and shown dark, then
// light. A colour fixed at construction would fail after the switch.
TEST_F(ReviewViewTest, TheTitleFieldDrawsInTheThemesColoursInBothAppearances)
{
    auto model = makeScreenModel();
    const CallSession session = test::meetingWith(Status::done(), "Pricing call");
    model->setCallSessions({session});
    // Built in one appearance and switched to the other, and built in the other.
    for (const Appearance built : {Appearance::light, Appearance::dark}) {
        // Forced before the view is constructed, so that the view is really built in this
        // appearance.
        QMTheme::instance().setForcedAppearance(built);
        show(new ReviewView(*model, session.id));
        auto* field = child<QLineEdit>("review.titleField");
        // The appearance it was built in comes first, then the other one. Inside this loop the
        // name shown means the appearance and hides the helper called shown().
        for (const Appearance shown :
             {built, built == Appearance::light ? Appearance::dark : Appearance::light}) {
            SCOPED_TRACE(testing::Message() << "built " << int(built) << " shown " << int(shown));
            QMTheme::instance().setForcedAppearance(shown);
            settle();
            const QImage image = window->grab().toImage();
            // Field positions are mapped to the window because the whole window was grabbed. They
            // are used directly as image pixels, which holds at a device pixel ratio of 1.
            const QPoint origin = field->mapTo(window.get(), QPoint());
            const QColor background = QMColor::resolve(QMColor::Token::bg, shown);
            const QColor text = QMColor::resolve(QMColor::Token::text, shown);
            // Samples near the field's top right corner, away from the start of the short title,
            // so that background and not a letter is measured.
            EXPECT_EQ(image.pixelColor(origin + QPoint(field->width() - 4, 3)).rgb(),
                      background.rgb())
                << "the field shows the window's background";
            // The darkest (light) or brightest (dark) pixel of the title is the text colour.
            int closest = 765;
            // Keeps the smallest sum of the three channel differences; 765 is 3 × 255, the largest
            // sum possible. For text (20, 20, 20), a pixel of (25, 24, 22) gives 5 + 4 + 2 = 11.
            for (int y = 0; y < field->height(); ++y)
                for (int x = 0; x < field->width(); ++x) {
                    const QColor pixel = image.pixelColor(origin + QPoint(x, y));
                    closest = std::min(closest, std::abs(pixel.red() - text.red()) +
                                                    std::abs(pixel.green() - text.green()) +
                                                    std::abs(pixel.blue() - text.blue()));
                }
            // Smoothed letter edges may leave no pixel of the exact text colour, so a total of 24
            // over the three channels is allowed, 8 each on average.
            EXPECT_LE(closest, 24);
        }
        test::saveScreenshot(window.get(), QStringLiteral("review-title-built-%1")
                                               .arg(built == Appearance::dark ? "dark" : "light"));
        // Drops the window before the next round, so the next field lookup cannot find the one
        // built in the previous appearance.
        window.reset();
    }
    // The appearance was forced on the shared QMTheme instance, not on the window, so destroying
    // the window does not undo it.
    fixSuiteSettings();
}

TEST_F(ReviewViewTest, NotesAreStoredAsTyped)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Notes");
    session.notes = "First line";
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen);
    auto* notes = child<QPlainTextEdit>("review.notes");
    EXPECT_EQ(notes->toPlainText(), "First line");
    EXPECT_GE(notes->height(), 70);
    EXPECT_LE(notes->height(), 160);

    notes->setFocus();
    window->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return notes->hasFocus(); }));
    // Places the cursor after "First line", so the new line and the typed text are appended rather
    // than inserted before it.
    notes->moveCursor(QTextCursor::End);
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "call back  ");
    settle();
    // Unlike the title, notes are not trimmed: both trailing spaces must reach the model and the
    // file.
    EXPECT_EQ(model->callSessions().first().notes, "First line\ncall back  ");
    EXPECT_EQ(stored(session.id).value("notes").toString(), "First line\ncall back  ");

    // Not overwritten while being edited.
    session = model->callSessions().first();
    session.notes = "Changed elsewhere";
    model->setCallSessions({session});
    settle();
    // The editor still has the focus here, so the model's new notes must not replace the typed
    // text.
    EXPECT_EQ(notes->toPlainText(), "First line\ncall back  ");
}

TEST_F(ReviewViewTest, TheTagRowShowsWhatStillExistsAndOpensTheSheet)
{
    AccountStore store;
    const Account acme = store.createAccount("Acme");
    // Both records exist before the model is made. Tagging below passes ids alone, yet the chip
    // has to show these names.
    const Contact ann = store.createContact("Ann Lee", QString("ann@acme.com"), acme.id);
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Tagged");
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    QList<QUuid> sheetsFor;
    // Notes which meeting each sheet is asked for, and returns the dialog without showing it; the
    // view has to do that. The sheet takes the parent it is given, which must lie within the
    // screen for the lookups by name to find it.
    screen->setTagSheetFactory([&sheetsFor](QWidget* parent, const QUuid& id) {
        sheetsFor.append(id);
        auto* sheet = new QDialog(parent);
        sheet->setObjectName("tagSheet");
        return sheet;
    });
    QSignalSpy accounts(screen, &ReviewView::accountActivated);
    show(screen);

    // Neither: the "Tag this call" button opens the sheet; closing it lets it open again.
    ASSERT_TRUE(shown("review.tagButton"));
    EXPECT_FALSE(shown("review.tagChip"));
    auto* tagButton = child<QMPlainButton>("review.tagButton");
    EXPECT_EQ(tagButton->text(), "Tag this call");
    EXPECT_EQ(tagButton->toolTip(), "Tag this call with a company or contact");
    QTest::mouseClick(tagButton, Qt::LeftButton);
    ASSERT_EQ(sheetsFor, QList<QUuid>{session.id});
    auto* sheet = screen->findChild<QDialog*>("tagSheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    sheet->reject();
    settle();
    QTest::mouseClick(tagButton, Qt::LeftButton);
    // A second entry proves that rejecting the first sheet let the view ask for a new one.
    EXPECT_EQ(sheetsFor.size(), 2);
    screen->findChild<QDialog*>("tagSheet")->accept();

    // Company and person: a link chip that opens the company.
    model->tagSession(session.id, acme.id, ann.id);
    settle();
    EXPECT_FALSE(shown("review.tagButton"));
    ASSERT_TRUE(shown("review.tagChip"));
    auto* chip = child<QMPlainButton>("review.tagChip");
    EXPECT_EQ(chip->text(), "Acme");
    // The person's name is kept apart from the chip's main text, with its separator dot as part of
    // the extra text.
    EXPECT_EQ(chip->extra(), "· Ann Lee");
    EXPECT_EQ(chip->property("qmSymbol"), "building.2");
    auto* pencil = child<QMPlainButton>("review.tagPencil");
    EXPECT_TRUE(pencil->isVisible());
    EXPECT_EQ(pencil->toolTip(), "Change tag");
    EXPECT_EQ(pencil->accessibleName(), "Change tag");
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().first().toUuid(), acme.id);
    test::saveScreenshot(window.get(), "review-tagged");

    // The company gone, the person still there: a plain chip that opens nothing.
    model->tagSession(session.id, QUuid::createUuid(), ann.id);
    settle();
    // The random company id matches no record, so the person moves from the extra text to the main
    // text and the symbol changes with it.
    EXPECT_EQ(chip->text(), "Ann Lee");
    EXPECT_EQ(chip->extra(), "");
    EXPECT_EQ(chip->property("qmSymbol"), "person");
    QTest::mouseClick(chip, Qt::LeftButton);
    // Still the one signal from the earlier click on the company chip; this click must add none.
    EXPECT_EQ(accounts.size(), 1);

    // Both gone: back to the button.
    model->tagSession(session.id, QUuid::createUuid(), QUuid::createUuid());
    settle();
    EXPECT_TRUE(shown("review.tagButton"));
    EXPECT_FALSE(shown("review.tagChip"));
    EXPECT_FALSE(shown("review.tagPencil"));
}

TEST_F(ReviewViewTest, DeleteAsksThenRemovesTheMeetingAndCloses)
{
    auto model = makeScreenModel();
    // The spaces around the title are deliberate input: the alert has to quote the trimmed "Old
    // call".
    const CallSession session = test::meetingWith(Status::done(), "  Old call ");
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    QSignalSpy closed(screen, &ReviewView::closeRequested);
    show(screen);

    action(screen, "review.delete")->trigger();
    auto* alert = child<QMConfirmDialog>("review.deleteAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete \"Old call\"?");
    ASSERT_EQ(alert->buttons().size(), 2);
    ASSERT_TRUE(alert->button("Cancel") && alert->button("Delete"));
    EXPECT_EQ(alert->role(alert->button("Cancel")), QMConfirmDialog::Role::cancel);
    EXPECT_EQ(alert->role(alert->button("Delete")), QMConfirmDialog::Role::destructive);
    test::saveScreenshot(alert, "review-delete-alert");
    press(alert, "Cancel");
    settle();
    // Cancelling must leave the meeting in the model and must not ask for the view to be closed.
    EXPECT_EQ(model->callSessions().size(), 1);
    EXPECT_TRUE(closed.isEmpty());

    action(screen, "review.delete")->trigger();
    // Looks the alert up again instead of reusing the pointer above, which belongs to the alert
    // already dismissed.
    press(child<QMConfirmDialog>("review.deleteAlert"), "Delete");
    settle();
    EXPECT_TRUE(model->callSessions().isEmpty());
    // Deletion has to reach three places: the model's list, the meeting's own file and the session
    // directory.
    EXPECT_FALSE(QFile::exists(test::meetingFile(session.id)));
    EXPECT_FALSE(QFileInfo::exists(session.sessionDirectory.toLocalFile()));
    // The view asks to be closed through a signal, and must do so exactly once.
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(ReviewViewTest, ExportWritesTheMeetingAsItWasWhenAskedWhereTheUserChose)
{
    // The panel's answers, in turn: a file, nothing (cancelled), a folder that cannot exist.
    QStringList proposed;
    QList<std::optional<QString>> answers;
    // Replaces the save panel with a coroutine that takes one entry from answers per call. Both
    // lists are captured by reference and are declared before the model, so they outlive it.
    auto model = makeScreenModel([&](AppServices& services) {
        services.chooseSaveFile = [&](QString name) -> QCoro::Task<std::optional<QString>> {
            proposed.append(name);
            // A panel stays open a while; the meeting may change meanwhile.
            co_await QCoro::sleepFor(20ms);
            // An empty queue acts like a cancelled panel, so an unexpected extra call gets no
            // path.
            co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    });
    CallSession session = test::meetingWith(Status::done(), "Q3 pricing");
    session.notes = "Bring the <b>deck</b>";
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen);
    QAction* exportAction = action(screen, "review.export");
    ASSERT_TRUE(exportAction);
    EXPECT_EQ(exportAction->text(), "Export meeting…");
    EXPECT_TRUE(exportAction->isEnabled());

    const QString target = test::testRoot() + "/exports/q3.md";
    QDir().mkpath(test::testRoot() + "/exports");
    answers = {target};
    // Taken before the export starts and before the title changes, so it is the text the file must
    // hold.
    const QString expected = model->meetingMarkdown(session);
    exportAction->trigger();
    CallSession changed = session;
    changed.title = "Changed while the panel was open";
    model->setCallSessions({changed});
    // Triggering an action gives nothing to await, so the test polls for the file instead.
    EXPECT_SOON(QFile::exists(target));
    EXPECT_EQ(proposed, QStringList{AppModel::meetingFileName(session)});
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), expected);
    written.close();

    // Cancelled: the earlier file stays as it was; an impossible path: nothing, no crash.
    answers = {std::nullopt};
    session.title = "Renamed";
    model->setCallSessions({session});
    // Awaits the export itself, since a cancelled one creates no file whose arrival could mark the
    // end.
    test::await(screen->exportMeeting());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compares against the first export: the title is now "Renamed", so a write despite the cancel
    // would show up here.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), expected);
    written.close();
    answers = {test::testRoot() + "/no/such/folder/x.md"};
    test::await(screen->exportMeeting());
    EXPECT_FALSE(QFile::exists(test::testRoot() + "/no/such/folder/x.md"));
    // The panel was asked once per export, including the cancelled one and the one whose folder
    // doesn't exist.
    EXPECT_EQ(proposed.size(), 3);

    // A meeting still being processed cannot be exported.
    session.status = Status::processing();
    model->setCallSessions({session});
    settle();
    EXPECT_FALSE(exportAction->isEnabled());
}

} // namespace
