#include "ui/meetings/ReviewView.h"

#include "MeetingsTestSupport.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMText.h"
#include "ui/meetings/RenamePopover.h"
#include "ui/meetings/TranscriptLines.h"
#include "ui/meetings/TranscriptSection.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace quillmere;
using Status = CallSession::Status;

namespace {

class TranscriptSectionTest : public test::MeetingsFixture
{
protected:
    static TranscriptTurn turn(const QString& speaker, const QString& text)
    {
        return TranscriptTurn{QUuid::createUuid(), speaker, text, 0, 0};
    }
    // The rename pencil of a turn, when it has one.
    static QMPlainButton* pencil(const TranscriptLines* lines, const QUuid& turnID)
    {
        return lines->findChild<QMPlainButton*>(QStringLiteral("turn.pencil/") +
                                                turnID.toString(QUuid::WithoutBraces));
    }
    static QStringList speakers(const QList<TranscriptTurn>& turns)
    {
        QStringList list;
        for (const TranscriptTurn& t : turns)
            list.append(t.speaker);
        return list;
    }
    static QStringList storedSpeakers(const QUuid& id)
    {
        for (const CallSession& session : MeetingStore().load()) {
            if (session.id == id)
                return speakers(session.mergedTranscript);
        }
        return {};
    }
};

TEST_F(TranscriptSectionTest, SectionContentFollowsTheMeeting)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::processing(), "Pricing call");
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen);
    EXPECT_TRUE(shown("transcript.noSpeech"));
    EXPECT_EQ(child<QMText>("transcript.noSpeech")->text(), "No speech detected on this call.");
    EXPECT_FALSE(shown("transcript.disclosure"));

    // Markers only: still the disclosure, folded.
    session.status = Status::done();
    session.mergedTranscript = {turn("\u2014", "Recording paused")};
    model->setCallSessions({session});
    settle();
    EXPECT_TRUE(shown("transcript.disclosure"));
    EXPECT_FALSE(shown("transcript.body"));
    EXPECT_FALSE(screen->findChild<TranscriptLines*>("transcript.lines"))
        << "built on first unfolding";

    session.summaryOnly = true;
    model->setCallSessions({session});
    settle();
    EXPECT_TRUE(shown("transcript.notKept"));
    EXPECT_EQ(child<QMText>("transcript.notKept")->text(),
              "Transcript not kept — this meeting used Summary only.");
    EXPECT_FALSE(shown("transcript.disclosure"));
    EXPECT_FALSE(shown("transcript.noSpeech"));
}

TEST_F(TranscriptSectionTest, NamingTheOtherSideRewritesItsTurnsAndKeepsTheTranscriptOpen)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Pricing call");
    session.mergedTranscript = {
        turn("You", "Thanks for joining."),
        turn("Them", "Happy to. What does <b>tier 2</b> cost?"),
        turn("\u2014", "Switched microphone"),
        turn("Them B", "And the pilot?"),
        turn("Them", "We need it by May."),
    };
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {720, 900});

    auto* header = child<QMDisclosureButton>("transcript.header");
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->isOpen());
    QTest::mouseClick(header, Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("transcript.body"));
    TranscriptLines* lines = screen->findChild<TranscriptLines*>("transcript.lines");
    ASSERT_TRUE(lines);
    const auto& turns = session.mergedTranscript;
    EXPECT_FALSE(pencil(lines, turns[0].id)) << "You";
    EXPECT_FALSE(pencil(lines, turns[2].id)) << "a marker";
    ASSERT_TRUE(pencil(lines, turns[1].id));
    ASSERT_TRUE(pencil(lines, turns[3].id));
    EXPECT_EQ(pencil(lines, turns[1].id)->accessibleName(), "Rename Them");
    EXPECT_EQ(pencil(lines, turns[3].id)->accessibleName(), "Rename Them B");
    EXPECT_TRUE(pencil(lines, turns[1].id)->isVisible());
    EXPECT_GT(lines->height(), 100);
    test::saveScreenshot(window.get(), "review-transcript");

    // The pencil opens the popover with an empty field and the button waiting for a name.
    QTest::mouseClick(pencil(lines, turns[1].id), Qt::LeftButton);
    RenamePopover* popover = screen->findChild<RenamePopover*>("review.renamePopover");
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // It opens at the pencil that was pressed, right under (or over) it.
    const auto opensAt = [&](QWidget* pressed) {
        const QRect at(pressed->mapToGlobal(QPoint()), pressed->size());
        const QRect box = popover->geometry();
        EXPECT_TRUE(box.left() <= at.center().x() && at.center().x() <= box.right());
        const int gap = box.top() > at.bottom() ? box.top() - at.bottom() : at.top() - box.bottom();
        EXPECT_TRUE(gap > 0 && gap <= 8) << gap;
    };
    opensAt(pencil(lines, turns[1].id));
    EXPECT_EQ(screen->renamingSpeaker(), QString("Them"));
    EXPECT_EQ(popover->findChild<QMText*>("rename.title")->text(), "Rename Them");
    EXPECT_EQ(popover->field()->placeholderText(), "Real name");
    EXPECT_TRUE(popover->field()->text().isEmpty());
    EXPECT_FALSE(popover->button()->isEnabled());
    QTest::keyClicks(popover->field(), "  Dana  ");
    EXPECT_TRUE(popover->button()->isEnabled());
    test::saveScreenshot(popover, "review-rename-popover");
    QTest::keyClick(popover->field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(screen->renamingSpeaker());

    // Every "Them" turn reads "Dana", without a pencil; "Them B" is untouched; still open.
    EXPECT_EQ(storedSpeakers(session.id), (QStringList{"You", "Dana", "\u2014", "Them B", "Dana"}));
    EXPECT_EQ(speakers(lines->turns()), storedSpeakers(session.id));
    EXPECT_FALSE(pencil(lines, turns[1].id));
    EXPECT_FALSE(pencil(lines, turns[4].id));
    EXPECT_TRUE(pencil(lines, turns[3].id));
    EXPECT_TRUE(header->isOpen());
    EXPECT_EQ(screen->findChild<TranscriptLines*>("transcript.lines"), lines);

    // Only spaces: the button stays off, Return closes and changes nothing; reopened, empty.
    QTest::mouseClick(pencil(lines, turns[3].id), Qt::LeftButton);
    opensAt(pencil(lines, turns[3].id));
    EXPECT_EQ(popover->findChild<QMText*>("rename.title")->text(), "Rename Them B");
    QTest::keyClicks(popover->field(), " \t ");
    EXPECT_FALSE(popover->button()->isEnabled());
    QTest::keyClick(popover->field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(storedSpeakers(session.id), (QStringList{"You", "Dana", "\u2014", "Them B", "Dana"}));
    QTest::mouseClick(pencil(lines, turns[3].id), Qt::LeftButton);
    EXPECT_TRUE(popover->field()->text().isEmpty());

    // Renamed to another "Them…" label: the pencil stays and it can be named again.
    QTest::keyClicks(popover->field(), "Them (legal)");
    QTest::mouseClick(popover->button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(pencil(lines, turns[3].id));
    EXPECT_EQ(pencil(lines, turns[3].id)->accessibleName(), "Rename Them (legal)");

    // Dismissed without a rename: closed, nothing saved.
    QTest::mouseClick(pencil(lines, turns[3].id), Qt::LeftButton);
    QTest::keyClicks(popover->field(), "Sam");
    QTest::keyClick(popover, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(screen->renamingSpeaker());
    EXPECT_EQ(storedSpeakers(session.id).at(3), "Them (legal)");
}

TEST_F(TranscriptSectionTest, ALongMarkerStaysOnOneLine)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Pricing call");
    const QString longText = QString("Recording paused ").repeated(12).trimmed();
    session.mergedTranscript = {turn("\u2014", longText), turn("You", "Back again."),
                                turn("\u2014", "Recording paused"), turn("You", "And again.")};
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {420, 600});
    test::child<TranscriptSection>(screen, "transcript")->setExpanded(true);
    settle();
    TranscriptLines* lines = screen->findChild<TranscriptLines*>("transcript.lines");
    ASSERT_TRUE(lines);
    const QRect marker = lines->lineRect(session.mergedTranscript[0].id);
    const QRect spoken = lines->lineRect(session.mergedTranscript[1].id);
    const QRect shortMarker = lines->lineRect(session.mergedTranscript[2].id);
    // One line of small text and its padding, however long the text.
    EXPECT_GT(marker.height(), 0);
    EXPECT_NEAR(marker.height(), shortMarker.height(), 1); // rows start on fractional pixels
    EXPECT_GE(spoken.top(), marker.bottom());
    test::saveScreenshot(window.get(), "review-transcript-long-marker");
}

} // namespace
