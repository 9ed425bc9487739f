// The ask window as the shell opens it: a fresh ask box each opening, closed by Escape, its close
// button or "Dismiss", never smaller than its content, and warming the answer model once per
// opening.

#include "ui/knowledge/AskOverlayView.h"

#include "KnowledgeTestSupport.h"
#include "app/AppModelParts.h"

#include "runtime/OnDemandModelServer.h"
#include "ui/knowledge/AskInlineView.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowRegistry.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace quillmere;
using namespace std::chrono_literals;
using Area = AskLogic::PendingArea;

namespace {

class AskOverlayViewTest : public test::KnowledgeScreensFixture
{
protected:
    void SetUp() override
    {
        KnowledgeScreensFixture::SetUp();
        for (const char* file : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf"})
            test::writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        setReplies({QJsonObject{{"contains", "premium"}, {"vector", test::vectorOf({{0, 1}})}}},
                   {QJsonObject{{"contains", "A user asked"}, {"delayMs", 1000}}});
        makeScreenModel();
        test::await(model->knowledgeBase()->ingest("The premium plan costs 40 euros per seat.",
                                                   "Prices.txt", QUuid::createUuid()));
        registry = std::make_unique<WindowRegistry>(*model);
    }
    void TearDown() override
    {
        registry.reset();
        KnowledgeScreensFixture::TearDown();
    }

    QWidget* open() { return registry->open(QString::fromUtf8(WindowIds::globalAsk)); }
    static AskOverlayView* overlay(QWidget* window)
    {
        return window ? window->findChild<AskOverlayView*>("askOverlay") : nullptr;
    }
    static AskInlineView* askBox(AskOverlayView* overlay)
    {
        return test::child<AskInlineView>(overlay, "askInline");
    }
    bool answerServerStarting() const
    {
        return AppModelParts::answerModel(*model).isStarting() ||
               AppModelParts::answerModel(*model).server()->isRunning();
    }
    static void ask(QWidget* window, const QString& text)
    {
        auto* input = window->findChild<QLineEdit*>("askInput");
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    std::unique_ptr<WindowRegistry> registry;
};

TEST_F(AskOverlayViewTest, EscapeClosesAndTheNextOpeningStartsAfresh)
{
    QPointer<QWidget> window = open();
    ASSERT_TRUE(overlay(window));
    EXPECT_EQ(window->windowTitle(), "Ask Quillmere");
    EXPECT_EQ(window->size(), QSize(420, 480));
    auto* close = window->findChild<QToolButton*>("askClose");
    EXPECT_EQ(close->accessibleName(), "Close");
    EXPECT_EQ(close->toolTip(), "Close (Esc)");
    ask(window, "What does the premium plan cost?");
    AskInlineView* box = askBox(overlay(window));
    EXPECT_EQ(box->pendingArea(), Area::dots);
    test::saveScreenshot(window, "ask-window-pending");

    QApplication::setActiveWindow(window);
    window->findChild<QLineEdit*>("askInput")->setFocus();
    QTest::keyClick(window->findChild<QLineEdit*>("askInput"), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));

    window = open();
    ASSERT_TRUE(overlay(window));
    box = askBox(overlay(window));
    EXPECT_TRUE(box->session().history().isEmpty());
    EXPECT_FALSE(box->session().pendingQuestion());
    EXPECT_EQ(box->pendingArea(), Area::hint);
    EXPECT_TRUE(window->findChild<QWidget*>("askHint")->isVisible());

    close = window->findChild<QToolButton*>("askClose");
    close->click();
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));
    // The abandoned question is stopped with its window: no answer is asked for afterwards.
    const auto answersAsked = [&] {
        int sent = 0;
        for (const QString& line : test::readLogLines(logPath))
            sent += line.contains("/v1/chat/completions");
        return sent;
    };
    const int asked = answersAsked();
    test::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(answersAsked(), asked);
}

TEST_F(AskOverlayViewTest, DismissClosesTheWindow)
{
    // A short threshold, so "Still looking…" shows at once.
    QWidget window;
    auto* view = new AskOverlayView(*model, 50ms, &window);
    window.resize(420, 480);
    window.show();
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    ask(&window, "What does the premium plan cost?");
    ASSERT_TRUE(test::waitUntil([&] { return askBox(view)->pendingArea() == Area::stillLooking; }));
    test::saveScreenshot(&window, "ask-window-still-looking");
    QSignalSpy dropped(&askBox(view)->session(), &AskSession::answerDropped);
    window.findChild<QPushButton*>("askDismiss")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(askBox(view)->session().pendingQuestion());
    ASSERT_TRUE(test::waitUntil([&] { return dropped.size() == 1; }));
    EXPECT_TRUE(askBox(view)->session().history().isEmpty());
}

TEST_F(AskOverlayViewTest, TheWindowStopsAtItsContentsMinimum)
{
    QWidget* window = open();
    window->resize(100, 100);
    settle();
    EXPECT_EQ(window->size(), QSize(380, 320));
}

TEST_F(AskOverlayViewTest, EachOpeningWarmsTheAnswerModelOnce)
{
    QPointer<QWidget> window = open();
    ASSERT_TRUE(test::waitUntil([&] { return answerServerStarting(); }));
    AppModelParts::answerModel(*model).stop();
    ASSERT_FALSE(answerServerStarting());

    // Asking again while the window is open only raises it: the same box, no second warm-up.
    AskOverlayView* first = overlay(window);
    EXPECT_EQ(open(), window.data());
    settle();
    EXPECT_EQ(overlay(window), first);
    EXPECT_FALSE(answerServerStarting());

    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));
    open();
    ASSERT_TRUE(test::waitUntil([&] { return answerServerStarting(); }));
    AppModelParts::answerModel(*model).stop();
}

} // namespace
