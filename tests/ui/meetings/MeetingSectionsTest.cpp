#include "ui/meetings/ReviewView.h"

#include "MeetingsTestSupport.h"

#include "app/RemindersBridge.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDangerCard.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMText.h"
#include "ui/meetings/ActionItemList.h"
#include "ui/meetings/ActionItemRow.h"
#include "ui/meetings/ActionItemsSection.h"
#include "ui/meetings/FactsSection.h"
#include "ui/meetings/TagChip.h"

#include <QPushButton>
#include <QTest>

using namespace quillmere;
using Status = CallSession::Status;

namespace {

// The summary, action items and facts of the meeting screen, on a real model whose meetings
// are stored in the test's own data folder and whose reminders go to the test's calendar folder.
class MeetingSectionsTest : public test::MeetingsFixture
{
protected:
    static ActionItem item(const QString& text, std::optional<QString> owner = std::nullopt,
                           std::optional<QString> due = std::nullopt)
    {
        ActionItem i;
        i.text = text;
        i.owner = owner;
        i.due = due;
        return i;
    }
    static ExtractedFact fact(const QString& text)
    {
        ExtractedFact f;
        f.text = text;
        return f;
    }
    // The stored meeting, as a new start-up would read it.
    static CallSession stored(const QUuid& id)
    {
        for (const CallSession& session : MeetingStore().load()) {
            if (session.id == id)
                return session;
        }
        ADD_FAILURE() << "meeting not stored";
        return {};
    }
    ActionItemRow* row(const ActionItem& i) const
    {
        return child<ActionItemRow>("actionItem/" + i.id.toString(QUuid::WithoutBraces));
    }
    static QMPlainButton* part(QWidget* row, const char* name)
    {
        return row ? row->findChild<QMPlainButton*>(QString::fromLatin1(name)) : nullptr;
    }
    static QString text(QWidget* row) { return row->findChild<QMText*>("item.text")->text(); }
    static QStringList tags(QWidget* row)
    {
        QStringList list;
        for (auto* tag : row->findChildren<TagChip*>()) {
            if (tag->isVisible())
                list.append(tag->text());
        }
        return list;
    }
    QMConfirmDialog* deleteAlert() const
    {
        return window->findChild<QMConfirmDialog*>("actionItems.deleteAlert");
    }
};

TEST_F(MeetingSectionsTest, TheSummaryShowsWhatProcessingLeft)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::processing(), "Pricing call");
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {720, 900});
    const char* contents[] = {"summary.text", "summary.noTranscript", "summary.summaryOnly",
                              "summary.dangerCard", "summary.generating"};
    const auto showing = [&] {
        QStringList names;
        for (const char* name : contents) {
            if (shown(name))
                names.append(name);
        }
        return names;
    };
    EXPECT_EQ(showing(), QStringList{"summary.generating"});

    session.status = Status::failed("No audio");
    session.summaryFailed = true;
    session.summaryOnly = true;
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(showing(), QStringList{"summary.noTranscript"});
    EXPECT_EQ(child<QMDegradedNotice>("summary.noTranscript")->text(),
              "No summary: this meeting couldn't be transcribed, so there's nothing to "
              "summarize.");

    session.status = Status::done();
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(showing(), QStringList{"summary.summaryOnly"});

    // Failed with the transcript kept: Retry asks the model again, which clears the flag at once.
    session.summaryOnly.reset();
    session.mergedTranscript = {TranscriptTurn{QUuid::createUuid(), "You", "Hello", 0, 1}};
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(showing(), QStringList{"summary.dangerCard"});
    auto* card = child<QMDangerCard>("summary.dangerCard");
    EXPECT_EQ(card->findChild<QMText*>("dangerCard.what")->text(), "Summary couldn't be generated");
    auto* retry = test::child<QMButton>(card, "dangerCard.action");
    EXPECT_EQ(retry->text(), "Retry");
    test::saveScreenshot(window.get(), "review-summary-retry");
    retry->click();
    EXPECT_FALSE(model->callSessions().first().summaryFailed);
    EXPECT_FALSE(stored(session.id).summaryFailed);

    // Shown verbatim, markup and all.
    session.meetingSummary = MeetingSummary{"We agreed on <b>tier 2</b> & a pilot.", {}, {}, {}};
    model->setCallSessions({session});
    settle();
    EXPECT_EQ(showing(), QStringList{"summary.text"});
    EXPECT_EQ(child<QMText>("summary.text")->text(), "We agreed on <b>tier 2</b> & a pilot.");
    EXPECT_FALSE(shown("actionItems")) << "no items: no section, no label";
    EXPECT_FALSE(shown("facts"));
}

TEST_F(MeetingSectionsTest, ItemsAreTickedAndDeletedAfterAskingEachInItsOwnRow)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Pricing call");
    const ActionItem deck = item("Send the deck", "Ann", "next Friday");
    const ActionItem room = item("Book a \"big\" room <i>soon</i>", std::nullopt, " 3/4 ");
    ActionItem sent = item("Call legal");
    sent.done = true;
    sent.remindersIdentifier = "elsewhere";
    session.meetingSummary = MeetingSummary{"Summary", {deck, room, sent}, {}, {}};
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {720, 900});

    ASSERT_TRUE(shown("actionItems"));
    ASSERT_TRUE(row(deck) && row(room) && row(sent));
    EXPECT_EQ(text(row(room)), "Book a \"big\" room <i>soon</i>");
    EXPECT_EQ(tags(row(deck)), (QStringList{"Ann", "Due next Friday"}));
    EXPECT_EQ(tags(row(room)), QStringList{"Due  3/4 "});
    EXPECT_FALSE(row(sent)->findChild<QWidget*>("item.tags")->isVisible());
    EXPECT_EQ(part(row(deck), "item.doneBox")->accessibleName(), "Mark done");
    EXPECT_EQ(part(row(deck), "item.doneBox")->symbol(), "square");
    EXPECT_TRUE(part(row(deck), "item.send")->isVisible());
    EXPECT_EQ(part(row(deck), "item.send")->toolTip(), "Send this to your Reminders app");
    EXPECT_FALSE(part(row(deck), "item.sent")->isVisible());
    EXPECT_EQ(part(row(deck), "item.trash")->accessibleName(), "Delete action item");
    EXPECT_EQ(part(row(deck), "item.trash")->toolTip(), "This wasn't a real action item");
    // A sent, done item: "Sent", the filled box, the muted struck-out text.
    EXPECT_TRUE(part(row(sent), "item.sent")->isVisible());
    EXPECT_FALSE(part(row(sent), "item.send")->isVisible());
    EXPECT_EQ(part(row(sent), "item.doneBox")->accessibleName(), "Mark not done");
    EXPECT_EQ(part(row(sent), "item.doneBox")->symbol(), "checkmark.square.fill");
    auto* sentText = row(sent)->findChild<QMText*>("item.text");
    EXPECT_TRUE(sentText->font().strikeOut());
    EXPECT_EQ(sentText->colorToken(), QMColor::Token::textMuted);
    // Two dividers between three rows.
    EXPECT_EQ(test::child<ActionItemList>(screen, "actionItems.list")
                  ->findChildren<QWidget*>("divider")
                  .size(),
              2);
    test::saveScreenshot(window.get(), "review-action-items");

    // Ticking reaches the stored meeting; the same row shows the new state.
    ActionItemRow* deckRow = row(deck);
    QTest::mouseClick(part(deckRow, "item.doneBox"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(stored(session.id).meetingSummary->actionItems[0].done);
    EXPECT_EQ(row(deck), deckRow);
    EXPECT_EQ(part(deckRow, "item.doneBox")->accessibleName(), "Mark not done");
    EXPECT_TRUE(deckRow->findChild<QMText*>("item.text")->font().strikeOut());

    // The second row's trash opens that row's question only; Cancel and Escape keep the item.
    QTest::mouseClick(part(row(room), "item.trash"), Qt::LeftButton);
    QMConfirmDialog* alert = deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete \"Book a \"big\" room <i>soon</i>\"?");
    EXPECT_EQ(alert->findChild<QMText*>("confirm.message")->text(),
              "Removes it from this meeting's action items. This doesn't affect anything "
              "already sent to Reminders.");
    EXPECT_EQ(test::child<ActionItemList>(screen, "actionItems.list")->deletingActionItem()->id,
              room.id);
    test::saveScreenshot(alert, "review-action-item-delete");
    alert->button("Cancel")->click();
    settle();
    EXPECT_FALSE(test::child<ActionItemList>(screen, "actionItems.list")->deletingActionItem());
    QTest::mouseClick(part(row(room), "item.trash"), Qt::LeftButton);
    QTest::keyClick(deleteAlert(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(test::child<ActionItemList>(screen, "actionItems.list")->deletingActionItem());
    EXPECT_EQ(stored(session.id).meetingSummary->actionItems.size(), 3);

    QTest::mouseClick(part(row(room), "item.trash"), Qt::LeftButton);
    deleteAlert()->button("Delete")->click();
    settle();
    EXPECT_FALSE(row(room));
    const QList<ActionItem> left = stored(session.id).meetingSummary->actionItems;
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, deck.id);
    EXPECT_EQ(left[1].id, sent.id);
    EXPECT_EQ(test::child<ActionItemList>(screen, "actionItems.list")
                  ->findChildren<QWidget*>("divider")
                  .size(),
              1);

    // The last items gone, the section goes with its label.
    QTest::mouseClick(part(row(deck), "item.trash"), Qt::LeftButton);
    deleteAlert()->button("Delete")->click();
    settle();
    EXPECT_EQ(test::child<ActionItemList>(screen, "actionItems.list")
                  ->findChildren<QWidget*>("divider")
                  .size(),
              0);
    QTest::mouseClick(part(row(sent), "item.trash"), Qt::LeftButton);
    deleteAlert()->button("Delete")->click();
    settle();
    EXPECT_FALSE(shown("actionItems"));
}

TEST_F(MeetingSectionsTest, SendingMakesAReminderWhoseCompletionFlowsBack)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Pricing call");
    const ActionItem deck = item("Send the deck", "Ann", "Friday");
    session.meetingSummary = MeetingSummary{"Summary", {deck}, {}, {}};
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {720, 900});

    // The calendar folder cannot be made: the problem shows above the rows.
    test::writeFile(calendarRoot);
    QTest::mouseClick(part(row(deck), "item.send"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return shown("actionItems.remindersError"); }));
    EXPECT_EQ(child<QMDegradedNotice>("actionItems.remindersError")->text(),
              RemindersBridge::accessMessage(calendarRoot));
    EXPECT_TRUE(part(row(deck), "item.send")->isVisible());
    test::saveScreenshot(window.get(), "review-reminders-error");

    // Sent again once the folder can be made: "Sent", and the reminder is in the folder.
    QFile::remove(calendarRoot);
    QTest::mouseClick(part(row(deck), "item.send"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return part(row(deck), "item.sent")->isVisible(); }));
    EXPECT_FALSE(shown("actionItems.remindersError"));
    EXPECT_FALSE(part(row(deck), "item.send")->isVisible());
    const std::optional<QString> id =
        stored(session.id).meetingSummary->actionItems[0].remindersIdentifier;
    ASSERT_TRUE(id);
    const QString path = calendarRoot + "/Reminders/" + *id + ".ics";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray ics = file.readAll();
    file.close();
    EXPECT_TRUE(ics.contains("SUMMARY:Send the deck"));

    // Completed in another program: the row ticks itself.
    ics.replace("STATUS:NEEDS-ACTION", "STATUS:COMPLETED");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ics);
    file.close();
    ASSERT_TRUE(test::waitUntil(
        [&] { return part(row(deck), "item.doneBox")->accessibleName() == "Mark not done"; }));
    EXPECT_TRUE(part(row(deck), "item.sent")->isVisible()) << "sent stays, whatever done";

    // Ticked open here: the reminder follows.
    QTest::mouseClick(part(row(deck), "item.doneBox"), Qt::LeftButton);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("STATUS:NEEDS-ACTION"));
}

TEST_F(MeetingSectionsTest, DiscardingTheLastFactRemovesTheSection)
{
    auto model = makeScreenModel();
    CallSession session = test::meetingWith(Status::done(), "Pricing call");
    ExtractedFact confirmed = fact("Acme runs <b>Linux</b> desktops");
    confirmed.confirmed = true;
    const ExtractedFact pending = fact("Their renewal is in May");
    session.meetingSummary = MeetingSummary{"Summary", {}, {pending, confirmed}, {}};
    model->setCallSessions({session});
    auto* screen = new ReviewView(*model, session.id);
    show(screen, {720, 900});

    ASSERT_TRUE(shown("facts"));
    const auto factRow = [&](const ExtractedFact& f) {
        return child<QWidget>("fact/" + f.id.toString(QUuid::WithoutBraces));
    };
    ASSERT_TRUE(factRow(pending) && factRow(confirmed));
    EXPECT_TRUE(factRow(pending)->findChild<QWidget*>("fact.needsReview")->isVisible());
    EXPECT_TRUE(factRow(pending)->findChild<QWidget*>("fact.confirm")->isVisible());
    EXPECT_FALSE(factRow(pending)->findChild<QWidget*>("fact.confirmed")->isVisible());
    EXPECT_TRUE(factRow(confirmed)->findChild<QWidget*>("fact.confirmed")->isVisible());
    EXPECT_FALSE(factRow(confirmed)->findChild<QWidget*>("fact.discard")->isVisible());
    EXPECT_EQ(factRow(confirmed)->findChild<QMText*>("fact.text")->text(),
              "Acme runs <b>Linux</b> desktops");
    test::saveScreenshot(window.get(), "review-facts");

    // Without a knowledge base nothing is added, and the row keeps asking.
    QTest::mouseClick(factRow(pending)->findChild<QMPlainButton*>("fact.confirm"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(factRow(pending)->findChild<QWidget*>("fact.needsReview")->isVisible());

    QTest::mouseClick(factRow(pending)->findChild<QMPlainButton*>("fact.discard"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(factRow(pending));
    EXPECT_EQ(stored(session.id).meetingSummary->extractedFacts.size(), 1);
    EXPECT_TRUE(shown("facts"));
    model->discardExtractedFact(session.id, confirmed.id);
    settle();
    EXPECT_FALSE(shown("facts"));
    EXPECT_TRUE(stored(session.id).meetingSummary->extractedFacts.isEmpty());
}

} // namespace
