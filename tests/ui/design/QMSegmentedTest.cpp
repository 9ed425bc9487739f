#include "ui/design/QMSegmented.h"
#include "DesignTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

// The chosen segment stands out from the others in both looks, follows a new choice, and takes
// the new look's colours when the look switches.
TEST(QMSegmented, TheChosenSegmentStandsOut)
{
    DesignHost host(Appearance::dark);
    auto* segmented = host.add(
        new QMSegmented({QStringLiteral("Full transcript"), QStringLiteral("Summary only")}));
    host.show();
    const auto fill = [segmented](int index) {
        QPushButton* button = segmented->segment(index);
        return pixel(grabImage(button), 6, button->height() / 2);
    };
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearanceName(appearance));
        QMTheme::instance().setForcedAppearance(appearance);
        const QColor chosen = fill(0);
        EXPECT_GE(contrast(chosen, fill(1)), 2.0) << chosen.name().toStdString();
        EXPECT_GE(contrast(chosen, Qt::white), 4.5) << "its white title";
    }
    segmented->segment(1)->click();
    EXPECT_EQ(segmented->currentIndex(), 1);
    EXPECT_GE(contrast(fill(1), fill(0)), 2.0);
    EXPECT_GE(contrast(fill(1), Qt::white), 4.5);
    saveScreenshot(&host.window, QStringLiteral("segmented-light"));
}
