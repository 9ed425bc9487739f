// The room the live panel gives its questions on this platform's fonts: the size it opens at, a
// whole answered card and the ask field in view however the footer grows, the split's rules on
// top of that, a pill that hides no card, and an answer pill that is never cut.

#include "LiveTestSupport.h"
#include "app/LiveLookups.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMText.h"
#include "ui/live/LiveAudioDevices.h"
#include "ui/live/LiveCardWidget.h"
#include "ui/live/LiveConversationView.h"
#include "ui/live/LiveRegion.h"

#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using namespace quillmere;
using test::settle;
using test::waitUntil;

namespace {

LiveAutoAnswer likelyAnswer(const QString& question)
{
    LiveAutoAnswer card;
    card.origin = LiveAutoAnswer::Origin::them;
    card.question = question;
    QueryResult result;
    result.path = QueryPath::tier2Generated;
    result.answer = QStringLiteral("Forty euros per seat and month, billed yearly.");
    result.source = QStringLiteral("Pricing.pdf");
    card.result = result;
    return card;
}

// `inner` lies wholly inside `outer`, both mapped to the window.
::testing::AssertionResult inside(const QWidget* inner, const QRect& innerRect,
                                  const QWidget* outer, const QRect& outerRect)
{
    const QRect a(inner->mapTo(inner->window(), innerRect.topLeft()), innerRect.size());
    const QRect b(outer->mapTo(outer->window(), outerRect.topLeft()), outerRect.size());
    if (b.contains(a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << inner->objectName().toStdString() << " at " << a.x() << "," << a.y() << " "
           << a.width() << "x" << a.height() << " is not inside "
           << outer->objectName().toStdString() << " at " << b.x() << "," << b.y() << " "
           << b.width() << "x" << b.height();
}

} // namespace

class LivePanelRoomTest : public test::LivePanelFixture
{
protected:
    LiveConversationView* conversation() const
    {
        return askSection()->findChild<LiveConversationView*>();
    }
    void seed(const QList<LiveAutoAnswer>& cards)
    {
        model->liveLookups().setLiveAutoAnswers(cards);
        settle();
        QTest::qWait(300); // lets a scroll to the new card end
        settle();
    }
    void silence()
    {
        for (int i = 0; i < 10; ++i)
            micLevel(0.0001f, 1.5);
        ASSERT_TRUE(model->micSendingSilence());
        settle();
    }

    // The card is whole in the visible area of the questions, its pill uncut in its box, and
    // the ask field whole below them.
    void expectReadable(const QUuid& id)
    {
        LiveConversationView* view = conversation();
        ASSERT_TRUE(view);
        LiveCardWidget* card = view->card(id);
        ASSERT_TRUE(card);
        // The card this is about: a question and an answer of two lines each.
        for (const char* name : {"card.question", "card.answer"}) {
            auto* text = card->findChild<QMText*>(name);
            const qreal line = QFontMetricsF(text->font()).height();
            ASSERT_LT(text->height(), 3 * line) << name;
        }
        QScrollArea* scroll = test::child<QScrollArea>(view, "conversation.scroll");
        EXPECT_TRUE(inside(card, card->rect(), scroll->viewport(), scroll->viewport()->rect()));
        EXPECT_TRUE(inside(scroll->viewport(), scroll->viewport()->rect(), askSection(),
                           askSection()->rect()));
        auto* pill = card->findChild<QMConfidencePill*>("card.pill");
        ASSERT_TRUE(pill);
        QWidget* box = card->findChild<QWidget*>("card.answerBox");
        EXPECT_TRUE(inside(pill, pill->rect(), box, box->contentsRect()));
        EXPECT_GE(pill->height(), pill->heightForWidth(pill->width())) << "its words all show";
        EXPECT_GE(pill->width(), pill->minimumSizeHint().width());
        auto* row = view->findChild<QWidget*>("conversation.inputRow");
        auto* field = view->findChild<QWidget*>("conversation.input");
        EXPECT_TRUE(inside(row, row->rect(), askSection(), askSection()->rect()));
        EXPECT_GE(row->height(), row->sizeHint().height());
        EXPECT_GE(field->height(), field->sizeHint().height());
    }
};

TEST_F(LivePanelRoomTest, OpensWithRoomForAnAnsweredCardAndKeepsItAsTheFooterGrows)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    showPanel();
    const int opening = panel->height();
    const int screenHeight = panel->screen()->availableGeometry().height();
    EXPECT_EQ(opening, panel->openingHeight());
    EXPECT_GE(opening, 620) << "the panel's own minimum";
    EXPECT_LE(opening, screenHeight);
    EXPECT_EQ(panel->width(), 280);
    // On a tall screen the panel asks for the height at which the split's own fraction gives
    // the questions one whole card; a shorter screen holds it back.
    const int wanted = panel->openingHeight(4000);
    EXPECT_EQ(opening, std::min(wanted, screenHeight - 40));
    LiveRegion* region = liveRegion();
    std::cout << "opening height wanted " << wanted << " on a screen of " << screenHeight
              << ", opened at 280 x " << opening << "; questions floor during a call "
              << region->questionsFloor(true, region->width()) << "\n";

    startFromPanel();
    const LiveAutoAnswer card = likelyAnswer("What does the premium plan cost per seat?");
    seed({card});
    EXPECT_EQ(panel->height(), opening) << "a call fits the size the panel opened at";
    expectReadable(card.id);
    test::saveScreenshot(panel, "live-panel-opening-answered");
    {
        // At the height it wants, the fraction alone does it: the notes keep their share.
        panel->resize(280, wanted);
        settle();
        expectReadable(card.id);
        EXPECT_NEAR(askSection()->height(), region->height() * 0.45, 1);
        screenshot("live-panel-wanted-answered");
        panel->resize(280, opening);
        settle();
    }

    // The devices opened by hand, then the silence warning under them: the card stays whole,
    // the notes give way first and keep the split's 60 below the questions.
    click("devices.header");
    ASSERT_TRUE(audioDevices()->isOpen());
    QTest::qWait(300); // the disclosure unfolds
    settle();
    expectReadable(card.id);
    screenshot("live-panel-opening-devices-open");
    silence();
    QTest::qWait(300);
    settle();
    expectReadable(card.id);
    EXPECT_GE(askSection()->height(), region->questionsFloor());
    EXPECT_GE(region->height() - askSection()->height(), 60);
    std::cout << "with the devices and the warning: " << panel->width() << " x " << panel->height()
              << ", questions " << askSection()->height() << " of " << region->height() << "\n";
    screenshot("live-panel-opening-devices-warning");
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    screenshot("live-panel-opening-devices-warning-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);

    // At the narrowest width the window allows, the likely-answer pill wraps rather than
    // being cut, and the card still shows whole.
    panel->resize(panel->minimumWidth(), panel->height());
    settle();
    QTest::qWait(300);
    settle();
    expectReadable(card.id);
    screenshot("live-panel-narrowest-devices-warning");
}

TEST_F(LivePanelRoomTest, ExtraHeightAndTheDragFollowTheSplitAboveTheCardFloor)
{
    showPanel();
    startFromPanel();
    seed({likelyAnswer("How many seats are included?")});
    LiveRegion* region = liveRegion();
    const int floor = region->questionsFloor();
    EXPECT_GT(floor, 60) << "a card needs more than the split's own minimum";

    // A taller window gives the questions the fraction of the new height.
    panel->resize(panel->width(), panel->openingHeight(4000) + 100);
    settle();
    ASSERT_GT(askSection()->height(), floor) << "the fraction rules here";
    const int before = askSection()->height();
    const int regionBefore = region->height();
    panel->resize(panel->width(), panel->height() + 200);
    settle();
    ASSERT_EQ(region->height(), regionBefore + 200);
    EXPECT_NEAR(askSection()->height() - before, 0.45 * 200, 1);

    // Dragging the handle up stops at one card, not at 60; down, the notes keep 60.
    const auto drag = [&](int dy) {
        QWidget* handle = test::child<QWidget>(region, "livePanel.dragHandle");
        const QPoint local = handle->rect().center();
        const QPoint pressed = handle->mapToGlobal(local);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        for (int i = 1; i <= 4; ++i) {
            const QPoint global = pressed + QPoint(0, dy * i / 4);
            QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFromGlobal(pressed + QPoint(0, dy)));
        settle();
    };
    drag(-1000);
    EXPECT_EQ(askSection()->height(), floor);
    EXPECT_NEAR(region->askFraction(), double(floor) / region->height(), 1e-9);
    EXPECT_FALSE(region->dragStartFraction());
    drag(2000);
    EXPECT_EQ(askSection()->height(), region->height() - 60);
    EXPECT_NEAR(region->askFraction(), 1 - 60.0 / region->height(), 1e-9);
    drag(-40);
    EXPECT_NEAR(askSection()->height(), region->height() - 100, 1) << "follows the pointer";
}

TEST_F(LivePanelRoomTest, TheNewQuestionPillHidesNoQuestion)
{
    showPanel();
    startFromPanel();
    QList<LiveAutoAnswer> cards;
    for (int i = 0; i < 6; ++i)
        cards << likelyAnswer(QStringLiteral("Question number %1 about the plans?").arg(i));
    seed(cards);
    LiveConversationView* view = conversation();
    QScrollBar* bar = test::child<QScrollArea>(view, "conversation.scroll")->verticalScrollBar();
    bar->setValue(0);
    settle();
    ASSERT_FALSE(view->scrollState().atBottom());

    // A question heard while scrolled up: the pill shows below every card, over none.
    seed(cards + QList{likelyAnswer(QStringLiteral("And the onboarding?"))});
    auto* pill = view->findChild<QWidget*>("conversation.newQuestionPill");
    ASSERT_TRUE(pill->isVisible());
    EXPECT_EQ(bar->value(), 0) << "nothing moved";
    const QRect area = view->visibleCardArea();
    EXPECT_FALSE(pill->geometry().intersects(area));
    EXPECT_EQ(pill->geometry().bottom(),
              test::child<QScrollArea>(view, "conversation.scroll")->geometry().bottom() - 6);
    for (LiveCardWidget* card : view->cards()) {
        QWidget* bubble = card->findChild<QWidget*>("card.bubble");
        const QRect shown(bubble->mapTo(view, QPoint()), bubble->size());
        EXPECT_FALSE(shown.intersected(area).intersects(pill->geometry()));
    }
    screenshot("live-panel-new-question-pill");

    // Followed to the end, the pill and its strip go: the cards have the whole area again.
    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isScrolling() && view->scrollState().atBottom(); }));
    settle();
    EXPECT_FALSE(pill->isVisible());
    EXPECT_EQ(view->visibleCardArea().height(),
              test::child<QScrollArea>(view, "conversation.scroll")->height());
}
