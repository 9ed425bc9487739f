/*
 * Renders the gate's long messages at several window widths and checks the result both by geometry
 * and by pixels. For each message and width the test builds a fresh window, lets the layout
 * settle, finds the text widget by object name, and compares its height with what the font metrics
 * demand. It then grabs the widget and uses inkSpan to see where the last line was really drawn.
 * The order matters: sizes and pixels mean something only after the window is exposed and its
 * layout activated.
 */
#include "ui/shell/GateScreens.h"

#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// The columns of `image` in rows [top, bottom) that differ from its corner pixel (the background).
std::pair<int, int> inkSpan(const QImage& image, int top, int bottom)
{
    const QRgb background = image.pixel(0, 0);
    // These start values make a blank band recognisable: with no ink found the result is {width,
    // -1}, so the right end is less than the left. The caller asserts on that before using the
    // numbers.
    int first = image.width();
    int last = -1;
    // The row range is clipped to the image, so a band reaching past an edge is read only where
    // pixels exist.
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

// A long message set in a centred column of the gate must show every line, centred, however the
// column places it.
TEST(GateScreens, LongMessagesAreWholeAndCentred)
{
    ScreenFixture::fixSuiteSettings();
    const QString paused = QStringLiteral(
        "Quillmere's download server didn't provide the list of AI models (error 503). This "
        "isn't your connection; Quillmere will keep trying. If it continues, use Send feedback "
        "in the Help menu.");
    const QString failed = QStringLiteral(
        "Quillmere's local model server couldn't start: execvp: No such file or directory "
        "(/home/someone/.local/share/Quillmere/runtime/bin/llama-server). Reinstall Quillmere "
        "or use Send feedback in the Help menu.");
    struct Case
    {
        const char* name;
        QString message;
        const char* textName;
    };
    const Case cases[] = {
        {"paused-download", paused, "gate.downloadProgress.note"},
        {"couldnt-start", failed, "gate.startupError.message"},
    };
    for (const Case& c : cases) {
        for (const int width : {1000, 700, 420}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.name).arg(width).toStdString());
            auto window = std::make_unique<QWidget>();
            window->setAutoFillBackground(true);
            QMTheme::instance().attachWindow(window.get());
            auto* layout = new QVBoxLayout(window.get());
            // Without margins the screen gets the full window width, so the widths in the loop are
            // the ones really tested.
            layout->setContentsMargins(0, 0, 0, 0);
            if (QLatin1String(c.name) == QLatin1String("paused-download")) {
                auto* screen = new DownloadProgressScreen;
                screen->setFigures(0, 0, c.message);
                layout->addWidget(screen);
            } else {
                layout->addWidget(GateScreens::startupError(c.message));
            }
            window->resize(width, 600);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            // Applies any pending layout at once, so the heights read below are final.
            layout->activate();

            auto* text = window->findChild<QMText*>(QLatin1String(c.textName));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), c.message);
            // The mask drops the vertical flags, which are free to differ.
            EXPECT_EQ(text->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            // Tall enough for its lines at the width it was given, and inside the window.
            const QFontMetrics metrics(text->font());
            // The height of 100000 is only room to wrap in; the rectangle returned is as tall as
            // the wrapped lines need at the width the widget was given.
            const int needed = metrics
                                   .boundingRect(QRect(0, 0, text->width(), 100000),
                                                 Qt::TextWordWrap | Qt::AlignHCenter, c.message)
                                   .height();
            EXPECT_GE(text->height(), needed) << "width " << text->width();
            // Guards against a text squeezed to a single line, independently of the wrapped
            // measurement above.
            EXPECT_GE(text->height(), 2 * metrics.height());
            const QRect placed(text->mapTo(window.get(), QPoint()), text->size());
            EXPECT_TRUE(window->rect().contains(placed));

            // The last line is drawn and sits in the middle, not at the leading edge.
            const QImage image = text->grab().toImage();
            // Only the bottom band, one line high, is scanned. A clipped last line would leave it
            // blank, and a left-aligned one would start near column 0.
            const auto [left, right] =
                inkSpan(image, text->height() - metrics.height(), text->height());
            ASSERT_GE(right, left) << "the last line is not drawn";
            EXPECT_GT(left, 8) << "the last line starts at the leading edge";
            // Compares the blank margins on both sides. In an image 400 wide with ink from 100 to
            // 299, the right margin is 400 - 1 - 299 = 100, so the difference is 0. Up to 3 pixels
            // are allowed, as glyph edges and odd widths rarely split evenly.
            EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 3);
            saveScreenshot(window.get(), QStringLiteral("gate-%1-%2").arg(c.name).arg(width));
        }
    }
}
