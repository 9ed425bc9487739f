// The questions-and-notes split on its own: its height rule in a real layout, the handle's drag
// with the pointer, folding the notes, and the notes bound to the model.

#include "ui/live/LiveRegion.h"

#include "app/AppModel.h"
#include "app/AppModelTestSupport.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMTheme.h"

#include "support/Children.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using test::waitUntil;

class LiveRegionTest : public test::AppModelFixture
{
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        test::ScreenFixture::fixSuiteSettings();
        model = makeModel();
        window.resize(280, 600);
        QMTheme::instance().attachWindow(&window);
        window.setAutoFillBackground(true);
        region = new LiveRegion(*model, new QWidget, &window);
        region->setGeometry(0, 0, 280, 600);
        window.show();
        QCoreApplication::processEvents();
    }

    // Presses the handle, moves it by `dy` in steps and lets go. The handle moves with the
    // boundary, so each step is given where the handle now is.
    void dragHandle(int dy)
    {
        QWidget* handle = this->handle();
        const QPoint local = handle->rect().center();
        const QPoint pressed = handle->mapToGlobal(local);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i) {
            const QPoint global = pressed + QPoint(0, dy * i / steps);
            QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFromGlobal(pressed + QPoint(0, dy)));
    }

    QWidget* handle() const { return test::child<QWidget>(region, "livePanel.dragHandle"); }
    QWidget* askSection() const { return test::child<QWidget>(region, "livePanel.askSection"); }
    QPlainTextEdit* notesEditor() const
    {
        return test::child<QPlainTextEdit>(region, "livePanel.notesEditor");
    }

    std::unique_ptr<AppModel> model;
    QWidget window;
    LiveRegion* region = nullptr;
};

TEST_F(LiveRegionTest, DraggingTheHandleMovesTheBoundaryWithinItsLimits)
{
    EXPECT_EQ(askSection()->height(), 270);
    EXPECT_EQ(handle()->y(), 270);
    EXPECT_EQ(handle()->cursor().shape(), Qt::SizeVerCursor);

    dragHandle(-250);
    EXPECT_EQ(askSection()->height(), 60) << "held at the smallest section";
    EXPECT_NEAR(region->askFraction(), 0.1, 1e-9);
    EXPECT_FALSE(region->dragStartFraction()) << "cleared when the drag ends";

    dragHandle(+600);
    EXPECT_EQ(askSection()->height(), 540);
    EXPECT_NEAR(region->askFraction(), 0.9, 1e-9);

    // A press without a whole pixel of movement is no drag.
    dragHandle(0);
    EXPECT_NEAR(region->askFraction(), 0.9, 1e-9);

    // A short region: the upper bound wins, and nothing goes below zero.
    region->setGeometry(0, 0, 280, 100);
    EXPECT_EQ(askSection()->height(), 40);
    region->setGeometry(0, 0, 280, 50);
    EXPECT_EQ(askSection()->height(), 0);
}

TEST_F(LiveRegionTest, FoldingTheNotesKeepsTheBoundary)
{
    dragHandle(-150);
    ASSERT_EQ(askSection()->height(), 120);
    QMDisclosureButton* header = test::child<QMDisclosureButton>(region, "livePanel.notesHeader");
    EXPECT_EQ(header->property("qmSymbol").toString(), "chevron.down");
    EXPECT_EQ(header->accessibleName(), "Hide notes");

    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 5, 3));
    EXPECT_TRUE(region->notesCollapsed()) << "the whole row is the button";
    ASSERT_TRUE(waitUntil([&] { return !region->isFolding(); }, 2000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(handle()->isVisible());
    EXPECT_FALSE(notesEditor()->isVisible());
    EXPECT_EQ(header->property("qmSymbol").toString(), "chevron.right");
    EXPECT_EQ(header->accessibleName(), "Show notes");
    EXPECT_EQ(header->geometry().bottom(), region->height() - 1) << "pinned at the bottom";
    EXPECT_EQ(askSection()->height(), region->height() - header->height() - 8);
    test::saveScreenshot(&window, "live-region-folded-light");

    header->click();
    ASSERT_TRUE(waitUntil([&] { return !region->isFolding(); }, 2000));
    EXPECT_TRUE(handle()->isVisible());
    EXPECT_TRUE(notesEditor()->isVisible());
    EXPECT_EQ(askSection()->height(), 120) << "the fraction survived the fold";
}

TEST_F(LiveRegionTest, NotesFollowTheModelAndPausingDimsOnlyTheQuestions)
{
    QPlainTextEdit* editor = notesEditor();
    QTest::keyClicks(editor, "Call back Friday");
    EXPECT_EQ(model->liveNotes(), "Call back Friday");
    model->setLiveNotes({});
    EXPECT_EQ(editor->toPlainText(), "");

    region->setPaused(true);
    EXPECT_FALSE(askSection()->isEnabled());
    // The questions under the background at 60 %, as at 40 % opacity, also once resized.
    auto* dimming = test::child<QWidget>(askSection(), "livePanel.askDimming");
    EXPECT_TRUE(dimming->isVisible());
    dragHandle(40);
    EXPECT_EQ(dimming->geometry(), askSection()->rect());
    QImage veil(dimming->size(), QImage::Format_ARGB32);
    veil.fill(Qt::transparent);
    dimming->render(&veil, {}, {}, QWidget::RenderFlags());
    const QColor bg = QMTheme::color(&window, QMColor::Token::bg);
    const QColor painted = veil.pixelColor(veil.rect().center());
    EXPECT_NEAR(painted.alphaF(), 0.6, 0.01);
    EXPECT_NEAR(painted.red(), bg.red(), 2);
    EXPECT_NEAR(painted.blue(), bg.blue(), 2);
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(test::child<QMDisclosureButton>(region, "livePanel.notesHeader")->isEnabled());
    QTest::keyClicks(editor, "still typing");
    EXPECT_EQ(model->liveNotes(), "still typing");

    region->setPaused(false);
    EXPECT_TRUE(askSection()->isEnabled());
    EXPECT_FALSE(askSection()->findChild<QWidget*>("livePanel.askDimming"));
}
