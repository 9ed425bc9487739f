// The ask box against a real application model whose knowledge base runs on the stand-in
// llama-server: each way an answer shows, the quiet threshold, superseded and abandoned
// questions, and the answer check that updates an entry in place.

#include "ui/knowledge/AskInlineView.h"

#include "KnowledgeTestSupport.h"

#include "ui/design/QMCheckingPill.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMText.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace quillmere;
using namespace std::chrono_literals;
using Area = AskLogic::PendingArea;

namespace {

// Every question about the premium plan finds its passage exactly; "gold" finds it only
// loosely, which makes a likely answer.
QJsonArray embeddingRules()
{
    // The vectors are pairs of axis and value. "premium" lies on axis 0 and "seats" on axis 1, so
    // the two documents do not resemble one another; the price text says "seat", which the "seats"
    // rule does not match. "gold" adds 1.5 on axis 5, which lowers its cosine with the premium
    // passage to 1 / √(1 + 2.25), about 0.55.
    return {QJsonObject{{"contains", "premium"}, {"vector", test::vectorOf({{0, 1}})}},
            QJsonObject{{"contains", "gold"}, {"vector", test::vectorOf({{0, 1}, {5, 1.5}})}},
            QJsonObject{{"contains", "seats"}, {"vector", test::vectorOf({{1, 1}})}}};
}

QJsonObject holdAnswersAbout(const QString& word, int milliseconds)
{
    // The quotation mark stays open, so `word` has to be the beginning of the question, and any
    // question that starts with it is held for the given time.
    return {{"contains", "A user asked: \"" + word}, {"delayMs", milliseconds}};
}

// Scripts the answer check, recognised by a sentence of its prompt. With `same` false the entry
// turns into the doubt card; with true it keeps its answer and gets a confidence pill.
QJsonObject checkReply(bool same, int delayMs = 0)
{
    return {{"contains", "Decide whether the answer actually"},
            {"delayMs", delayMs},
            {"content", QJsonObject{{"asked", "the price"}, {"stated", "x"}, {"same", same}}}};
}

// Builds the box on a real model and drives it through its widgets as a user would. A test calls
// makeBox first, then may replace the replies with slower ones, then asks and waits on the
// session's history or on the pending area. The box goes away with `window`, so `box` has to be
// cleared wherever either is destroyed.
class AskInlineViewTest : public test::KnowledgeScreensFixture
{
protected:
    void SetUp() override
    {
        KnowledgeScreensFixture::SetUp();
        // The rules must be in place before makeBox, because the documents get their vectors when
        // they are ingested.
        setReplies(embeddingRules());
    }

    // A model whose knowledge base holds the two documents, with both servers warm.
    // `onAPage`: at the top of a page with room below, as onboarding holds it; otherwise the
    // box fills its window, as the ask window holds it.
    AskInlineView* makeBox(std::chrono::milliseconds threshold = 50ms,
                           std::function<void()> onDismiss = {}, bool onAPage = false)
    {
        // The default threshold of 50 ms keeps the tests short; those about timing pass their own.
        AppModel& m = makeScreenModel();
        test::await(m.knowledgeBase()->ingest("The premium plan costs 40 euros per seat.",
                                              "Prices.txt", QUuid::createUuid()));
        test::await(m.knowledgeBase()->ingest("Every plan includes ten seats.", "Seats.txt",
                                              QUuid::createUuid()));
        // Asked through the model and not the box, so the history stays empty, yet it counts as
        // one answer in waitForAnswers. It takes the start-up time out of the questions that are
        // timed later.
        test::await(m.query("warm up the premium answer", std::nullopt, false, std::nullopt));
        box = new AskInlineView(m, std::move(onDismiss), std::nullopt, threshold);
        // Recording starts after construction, so the hint shown at first is missing from `areas`;
        // a test's list begins with its first question.
        QObject::connect(box, &AskInlineView::pendingAreaChanged,
                         [this](Area area) { areas.append(area); });
        if (onAPage) {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            // The stretch takes up the height the box does not claim, so the box gets the size it
            // asks for.
            column->addWidget(box);
            column->addStretch();
            show(page, {520, 700});
        } else {
            show(box);
        }
        return box;
    }

    void ask(const QString& text)
    {
        // Types and presses Return instead of calling the session, so the field's own handling is
        // part of what is tested.
        auto* input = child<QLineEdit>("askInput");
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    bool waitForEntries(int count, int timeout = 20000)
    {
        // Compares for equality, so a history that jumps past `count` times out and fails.
        return test::waitUntil([&] { return box->session().history().size() == count; }, timeout);
    }

    // The history entry of a question.
    QWidget* entryOf(const QUuid& id) const
    {
        // Found by the question's id on every call, because an entry's widget is rebuilt when its
        // check ends and an old pointer would then be stale.
        return test::child<QWidget>(box, QStringLiteral("askEntry/") +
                                             id.toString(QUuid::WithoutBraces));
    }
    // The texts shown in the newest entry.
    QWidget* newest() const { return entryOf(box->session().history().first().id); }
    static QStringList texts(QWidget* entry)
    {
        QStringList words;
        for (auto* text : entry->findChildren<QMText*>())
            if (text->isVisibleTo(entry))
                words << text->text();
        return words;
    }

    // Null once a test has deleted the box.
    AskInlineView* box = nullptr;
    // The pending areas in the order they were announced, which lets a test prove that one was
    // skipped.
    QList<Area> areas;
};

TEST_F(AskInlineViewTest, BlankQuestionsAreNotAskedAndTheFieldKeepsThem)
{
    makeBox();
    auto* input = child<QLineEdit>("askInput");
    auto* send = child<QToolButton>("askSend");
    EXPECT_EQ(send->accessibleName(), "Ask");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->property("qmColor"), "textMuted");
    EXPECT_TRUE(shown("askHint"));

    // Spaces and tabs count as blank: the button stays off, and Return neither asks nor empties
    // the field.
    input->setText("  \t ");
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), "  \t ");
    EXPECT_FALSE(box->session().pendingQuestion());

    input->setText("  What does the premium plan cost? ");
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->property("qmColor"), "accent");
    send->click();
    EXPECT_EQ(input->text(), "");
    // The outer spaces are cut from the question, and the field is emptied at once. It also stays
    // enabled, so another question can be typed while this one is pending.
    EXPECT_EQ(box->session().pendingQuestion(), QString("What does the premium plan cost?"));
    EXPECT_TRUE(input->isEnabled());
    ASSERT_TRUE(waitForEntries(1));
    EXPECT_EQ(box->session().history().first().question, "What does the premium plan cost?");
}

TEST_F(AskInlineViewTest, EachKindOfAnswerShowsItsOwnWay)
{
    makeBox();
    // A clear match: the confident pill and the bare source.
    ask("What does the premium plan cost?");
    ASSERT_TRUE(waitForEntries(1));
    auto* pill = newest()->findChild<QMConfidencePill*>("askPill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), "High confidence");
    EXPECT_EQ(pill->tone(), QMConfidencePill::Tone::confident);
    EXPECT_EQ(newest()->findChild<QMText*>("askSource")->text(), "Prices.txt");
    // Checks for the passage's sentence within the answer, leaving room for other words around it.
    EXPECT_TRUE(newest()
                    ->findChild<QMText*>("askAnswer")
                    ->text()
                    .contains("The premium plan costs 40 euros per seat."));
    EXPECT_FALSE(newest()->findChild<QWidget*>("askNoMatchCard"));

    // A loose match: the neutral pill and "Source: ".
    ask("What does the gold tier cost?");
    ASSERT_TRUE(waitForEntries(2));
    pill = newest()->findChild<QMConfidencePill*>("askPill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), QStringLiteral("Likely answer \u2013 check the source"));
    EXPECT_EQ(pill->tone(), QMConfidencePill::Tone::neutral);
    EXPECT_EQ(newest()->findChild<QMText*>("askSource")->text(), "Source: Prices.txt");

    // Nothing near: the knowledge base's own sentence, on a card.
    ask("Will it rain tomorrow?");
    ASSERT_TRUE(waitForEntries(3));
    EXPECT_TRUE(newest()->findChild<QWidget*>("askNoMatchCard"));
    // An entry without a match has a card in place of the pill, so no confidence is claimed for
    // it.
    EXPECT_FALSE(newest()->findChild<QWidget*>("askPill"));
    EXPECT_EQ(newest()->findChild<QMText*>("askAnswer")->text(),
              "I don't have a confident answer for that in the knowledge base.");

    // Only line breaks pass the box's own test; the model finds nothing to ask.
    ask("\n\n");
    ASSERT_TRUE(waitForEntries(4));
    EXPECT_EQ(newest()->findChild<QMText*>("askAnswer")->text(),
              "I couldn't find anything in your documents that answers this.");

    // "Earlier" once, above the second entry; all but the newest faded.
    settle();
    // Positions are compared from here on, so the layout has to settle first.
    auto* earlier = child<QMLabel>("askEarlier");
    ASSERT_TRUE(earlier->isVisible());
    const auto& history = box->session().history();
    // The history is newest first, on screen as in the list: newest entry, then the heading, then
    // entry 1.
    EXPECT_LT(newest()->geometry().bottom(), earlier->geometry().top());
    EXPECT_LT(earlier->geometry().bottom(), entryOf(history[1].id)->geometry().top());
    // Fading is done with a graphics effect, so having none means full strength.
    EXPECT_FALSE(newest()->graphicsEffect());
    for (int i = 1; i < history.size(); ++i)
        EXPECT_TRUE(entryOf(history[i].id)->graphicsEffect()) << i;
    EXPECT_EQ(box->pendingArea(), Area::none);
    test::saveScreenshot(window.get(), "ask-box-answers");
}

TEST_F(AskInlineViewTest, OnAPageWithRoomEveryAnswerShowsWhole)
{
    makeBox(50ms, {}, true);
    auto* history = child<QScrollArea>("askHistory");
    ask("\n\n"); // a one-line answer first, then two taller ones
    ASSERT_TRUE(waitForEntries(1));
    ask("What does the premium plan cost?");
    ASSERT_TRUE(waitForEntries(2));
    ask("How many seats does a plan include?");
    ASSERT_TRUE(waitForEntries(3));
    settle();
    // A scroll range of 0 means nothing lies outside the viewport. The short first answer matters:
    // a list that kept the height it had then would cut the two taller ones.
    EXPECT_EQ(history->verticalScrollBar()->maximum(), 0)
        << "answers cut at " << history->viewport()->height() << " px";
    EXPECT_GE(history->viewport()->height(), history->widget()->height());
    test::saveScreenshot(window.get(), "ask-box-on-a-page");
}

TEST_F(AskInlineViewTest, AFastAnswerWaitsForTheThresholdWithoutTheStillLookingBar)
{
    // The threshold is far longer than the warmed-up server needs, so the answer is ready early
    // and has to be held back.
    makeBox(1500ms);
    QElapsedTimer clock;
    clock.start();
    ask("What does the premium plan cost?");
    // The dots appear during the key press itself, before any reply could arrive.
    EXPECT_EQ(box->pendingArea(), Area::dots);
    EXPECT_TRUE(shown("askThinking"));
    ASSERT_TRUE(waitForEntries(1));
    // The clock started before the question, so an entry shown as soon as the answer came would
    // make this fail.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(areas, QList<Area>({Area::dots, Area::none}));
}

TEST_F(AskInlineViewTest, TheRealThresholdIsTwoSeconds)
{
    // The other tests pass a threshold of their own or take makeBox's 50 ms; this one pins the
    // default the session declares.
    makeBox(AskSession::defaultQuietThreshold);
    QElapsedTimer clock;
    clock.start();
    ask("What does the premium plan cost?");
    ASSERT_TRUE(waitForEntries(1));
    EXPECT_GE(clock.elapsed(), 2000);
}

TEST_F(AskInlineViewTest, ASlowAnswerShowsStillLookingUntilItComes)
{
    makeBox(50ms);
    // Set after makeBox, so the warm-up is not slowed. Holding the answer for 800 ms against a
    // threshold of 50 ms leaves ample time to see the still-looking area.
    setReplies(embeddingRules(), {holdAnswersAbout("What does the premium", 800)});
    ask("What does the premium plan cost?");
    ASSERT_TRUE(test::waitUntil([&] { return box->pendingArea() == Area::stillLooking; }));
    EXPECT_TRUE(shown("askStillLooking"));
    test::saveScreenshot(window.get(), "ask-box-still-looking");
    ASSERT_TRUE(waitForEntries(1));
    EXPECT_EQ(areas, QList<Area>({Area::dots, Area::stillLooking, Area::none}));
}

TEST_F(AskInlineViewTest, ANewQuestionDropsTheOneBefore)
{
    makeBox(50ms);
    // The hold fits the first question and not the second, so the second can be answered while the
    // first would still be waiting.
    setReplies(embeddingRules(), {holdAnswersAbout("What does the premium", 600)});
    QSignalSpy dropped(&box->session(), &AskSession::answerDropped);
    ask("What does the premium plan cost?");
    ASSERT_TRUE(test::waitUntil([&] { return box->pendingArea() == Area::stillLooking; }));
    ask("How many seats are included?");
    // The area goes back from still looking to dots at once, as the new question starts its own
    // quiet time.
    EXPECT_EQ(box->pendingArea(), Area::dots);
    ASSERT_TRUE(waitForEntries(1));
    // The drop may be reported after the new entry is in, hence a wait of its own. The history is
    // counted again afterwards, since a late answer could still have added an entry.
    ASSERT_TRUE(test::waitUntil([&] { return dropped.size() == 1; }));
    EXPECT_EQ(dropped.first().first().toString(), "What does the premium plan cost?");
    ASSERT_EQ(box->session().history().size(), 1);
    EXPECT_EQ(box->session().history().first().question, "How many seats are included?");
}

TEST_F(AskInlineViewTest, DismissAbandonsTheQuestionAndTellsTheHost)
{
    int dismissals = 0;
    makeBox(50ms, [&] { ++dismissals; });
    setReplies(embeddingRules(), {holdAnswersAbout("What does the premium", 600)});
    QSignalSpy dropped(&box->session(), &AskSession::answerDropped);
    ask("What does the premium plan cost?");
    ASSERT_TRUE(test::waitUntil([&] { return box->pendingArea() == Area::stillLooking; }));
    // Clicked while the answer is still held at the server, so there is a question to abandon.
    child<QPushButton>("askDismiss")->click();
    EXPECT_EQ(dismissals, 1);
    // Returns to the hint and not to `none`, because no entry has been added to the history.
    EXPECT_EQ(box->pendingArea(), Area::hint);
    ASSERT_TRUE(test::waitUntil([&] { return dropped.size() == 1; }));
    EXPECT_TRUE(box->session().history().isEmpty());
    // Counted again after the drop, to show that the late end of the question does not call the
    // host a second time.
    EXPECT_EQ(dismissals, 1);
}

TEST_F(AskInlineViewTest, ClosingTheBoxWhileAQuestionIsOpenLosesItQuietly)
{
    makeBox(50ms);
    setReplies(embeddingRules(), {holdAnswersAbout("What does the premium", 400)});
    ask("What does the premium plan cost?");
    ASSERT_TRUE(test::waitUntil([&] { return box->pendingArea() == Area::stillLooking; }));
    // Deletes the box with its question still out; whatever completes later must not touch it.
    // Clearing the pointer keeps the fixture from using it.
    delete box;
    box = nullptr;
    // The answer still arrives at the model's side; nothing is left to receive it. (Two answers:
    // the warm-up's and this one.)
    waitForAnswers(2);
}

// An abandoned question does not keep the local servers busy: whichever request of it is out
// (the question's vector, the answer) ends at the server when the question is dropped.
TEST_F(AskInlineViewTest, AnAbandonedQuestionsRequestEndsAtTheServer)
{
    const QString question = "What does the premium plan cost?";
    const QJsonObject heldVector{{"contains", question}, {"heldUntilHangUp", true}};
    const QJsonObject heldAnswer{{"contains", "A user asked: \"" + question},
                                 {"heldUntilHangUp", true}};
    const struct
    {
        const char* what;
        QJsonArray embedding;
        QJsonArray chat;
        // The text of the rule that holds the request, by which the log lines of this case are
        // recognised.
        QString heldRule;
        // Looks up `box` when called, so it acts on the box made for its own case.
        std::function<void()> abandon;
    } cases[] = {
        {"a new question while the answer is written",
         embeddingRules(),
         {heldAnswer},
         heldAnswer["contains"].toString(),
         [&] { ask("How many seats are included?"); }},
        {"Dismiss while the answer is written",
         embeddingRules(),
         {heldAnswer},
         heldAnswer["contains"].toString(),
         [&] {
             ASSERT_TRUE(test::waitUntil([&] { return box->pendingArea() == Area::stillLooking; }));
             child<QPushButton>("askDismiss")->click();
         }},
        {"closing the box while the question is embedded",
         QJsonArray{heldVector} + embeddingRules(),
         {},
         question,
         [&] {
             // The null pointer tells the loop below that there is no history left to look at.
             delete box;
             box = nullptr;
         }},
    };
    // How often the stand-in logged `event` for the rule: one case's requests may end only
    // when the case before tears down.
    const auto logged = [&](const QString& event, const QString& rule) {
        int count = 0;
        // Reads the whole log again on each call; its lines pile up over the cases, so a count
        // means something only against an earlier one.
        for (const QString& line : test::readLogLines(logPath)) {
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry["event"].toString() == event && entry["contains"].toString() == rule)
                ++count;
        }
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeBox(50ms);
        setReplies(c.embedding, c.chat);
        // Counts from before the question. The first two cases share a rule, so the second starts
        // with "held" at 1 or more and has to see it rise, not merely be above zero.
        const int held = logged("held", c.heldRule);
        const int hungUp = logged("hung-up", c.heldRule);
        ask(question);
        // Abandons nothing until the server has the request; dropped sooner, the question might
        // never reach it and no hang-up would follow.
        ASSERT_TRUE(test::waitUntil([&] { return logged("held", c.heldRule) > held; }, 20000));
        c.abandon();
        EXPECT_TRUE(test::waitUntil([&] { return logged("hung-up", c.heldRule) > hungUp; }, 10000));
        if (box) {
            // Nothing of the dropped question shows.
            test::waitUntil([] { return false; }, 300);
            // The new question of the first case may have its entry by now, so the check is for
            // the dropped one and not for an empty history.
            for (const AskSession::Entry& entry : box->session().history())
                EXPECT_NE(entry.question, question);
        }
        // Order matters: the box was built on the model, so its window goes first, then the model
        // is shut down and released. The plain rules come back last, before the next makeBox needs
        // vectors for its documents.
        window.reset();
        box = nullptr;
        test::quit(*model);
        model.reset();
        setReplies(embeddingRules());
    }
}

TEST_F(AskInlineViewTest, TheCheckUpdatesItsEntryInPlace)
{
    // Comes before makeBox, so the model is created with the checking server already chosen.
    useCheckingAnswerServer();
    makeBox(50ms);
    // The check's 600 ms leave time to look at the entry while its pill still says it is being
    // checked.
    setReplies(embeddingRules(), {checkReply(false, 600)});
    ask("What does the premium plan cost?");
    ASSERT_TRUE(waitForEntries(1));
    // Keeps the id and not the widget, since the check replaces the widget.
    const QUuid first = box->session().history().first().id;
    EXPECT_TRUE(newest()->findChild<QMCheckingPill*>());
    // While the check runs, even this clear match names its source with the prefix; the bare name
    // goes with a confident answer.
    EXPECT_EQ(newest()->findChild<QMText*>("askSource")->text(), "Source: Prices.txt");
    test::saveScreenshot(window.get(), "ask-box-checking");

    // The check doubts the answer: the card with the closest information folded away. The
    // rebuilt entry's layout shows it one turn of the event loop after it is built.
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget* rebuilt = entryOf(first);
        return !rebuilt->findChild<QMCheckingPill*>() && rebuilt->isVisible();
    }));
    // Looked up again, as the widget from before the check is gone.
    QWidget* entry = entryOf(first);
    ASSERT_TRUE(entry->findChild<QWidget*>("askDoubtCard"));
    EXPECT_EQ(entry->findChild<QMText*>("askDoubt")->text(),
              "I couldn't find a direct answer to that in your documents.");
    auto* closest = entry->findChild<QWidget*>("askClosestContent");
    // The passage already exists inside the card but is hidden; the click unfolds it without
    // building it anew, which is why `closest` stays usable.
    EXPECT_FALSE(closest->isVisible());
    entry->findChild<QAbstractButton*>("askClosest")->click();
    EXPECT_TRUE(closest->isVisible());
    EXPECT_EQ(closest->findChild<QMText*>("askSource")->text(), "Source: Prices.txt");
    test::saveScreenshot(window.get(), "ask-box-doubt");

    // The check accepts the next answer: its tier pill.
    setReplies(embeddingRules(), {checkReply(true)});
    ask("What does the premium plan cost per seat?");
    ASSERT_TRUE(waitForEntries(2));
    // The second entry starts with a checking pill too, so its confidence pill can be read once
    // that one has gone.
    ASSERT_TRUE(test::waitUntil([&] { return !newest()->findChild<QMCheckingPill*>(); }));
    auto* pill = newest()->findChild<QMConfidencePill*>("askPill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), "High confidence");
    // Adding and checking the second entry must leave the first one's verdict as it was.
    EXPECT_TRUE(entryOf(first)->findChild<QWidget*>("askDoubtCard"));
    // The card the user opened stays open.
    EXPECT_TRUE(entryOf(first)->findChild<QWidget*>("askClosestContent")->isVisible());
}

TEST_F(AskInlineViewTest, ClearWhileACheckRunsLeavesTheHistoryEmpty)
{
    useCheckingAnswerServer();
    makeBox(50ms);
    // The delays keep two things open when Clear is clicked: the check of the first answer and the
    // answer to the second question.
    setReplies(embeddingRules(), {holdAnswersAbout("How many", 500), checkReply(false, 400)});
    ask("What does the premium plan cost?");
    ASSERT_TRUE(waitForEntries(1));
    // Asked straight after the first entry appears, while that entry's check is still held.
    ask("How many seats are included?");
    child<QPushButton>("askClear")->click();
    EXPECT_TRUE(box->session().history().isEmpty());
    EXPECT_FALSE(shown("askHistory"));
    // Clear removes finished entries and leaves the pending question alone, so its dots remain.
    EXPECT_EQ(box->pendingArea(), Area::dots);
    // The pending answer comes and is the only entry; the cleared one's check changed nothing.
    ASSERT_TRUE(waitForEntries(1));
    EXPECT_EQ(box->session().history().first().question, "How many seats are included?");
    // The new entry goes through a check of its own. Once that has ended, a count of 1 shows that
    // the cleared entry was not brought back by its result.
    ASSERT_TRUE(test::waitUntil([&] { return !newest()->findChild<QMCheckingPill*>(); }));
    EXPECT_EQ(box->session().history().size(), 1);
}

} // namespace
