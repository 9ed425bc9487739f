#include "ui/sales/SalesPackWindow.h"

#include "SalesTestSupport.h"

#include "platform/Preferences.h"
#include "records/AccountStore.h"
#include "records/SalesPack.h"
#include "support/Soon.h"
#include "ui/design/QMText.h"
#include "ui/meetings/MeetingListModel.h"
#include "ui/meetings/MeetingsView.h"
#include "ui/sales/DealSheetSection.h"
#include "ui/sales/SwitchToggle.h"
#include "ui/shell/ScreenFactory.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowRegistry.h"

#include <QHBoxLayout>
#include <QTest>

using namespace quillmere;

namespace {

class SalesPackWindowTest : public test::MeetingsFixture
{
};

TEST_F(SalesPackWindowTest, TheSwitchTurnsEverySalesViewOnAndOffAtOnce)
{
    auto model = makeScreenModel();
    model->setSalesPackEnabled(false);
    const Account acme = model->accountStore().createAccount("Acme");
    CallSession session = test::processedMeeting("Q3 pricing", test::notesWith("Forty seats"));
    session.finalTalkFraction = 0.4;
    session.accountID = acme.id;
    model->setCallSessions({session});

    // The meetings list and the meeting's screen as the shell builds them, and the account's
    // deal sheet beside them.
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* list = qobject_cast<MeetingsView*>(ScreenFactory::meetingsList(*model, {}));
    ASSERT_TRUE(list);
    layout->addWidget(list, 1);
    layout->addWidget(ScreenFactory::meetingScreen(*model, session.id), 1);
    auto* dealSheet = new DealSheetSection(*model, acme.id, page);
    layout->addWidget(dealSheet, 1, Qt::AlignTop);
    show(page, {1500, 800});
    const auto listMeta = [list] {
        return test::meetingRows(list)->index(0).data(MeetingListModel::MetaRole).toString();
    };
    const QString startTime = QString::fromUtf8("Mar 5, 2026, 9:30\u202fAM");
    EXPECT_EQ(listMeta(), startTime);
    EXPECT_FALSE(shown("review.talkRatio"));
    EXPECT_FALSE(shown("dealNotes"));
    EXPECT_FALSE(shown("dealSheet"));
    const int columnOff = child<QWidget>("review.column")->height();

    WindowRegistry windows(*model);
    QWidget* packWindow = windows.open(WindowIds::salesPack);
    ASSERT_TRUE(packWindow);
    auto* toggle = packWindow->findChild<SwitchToggle*>("salesPack.toggle");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->text(), "Use the Sales pack");

    toggle->click();
    EXPECT_TRUE(model->salesPackEnabled());
    EXPECT_EQ(Preferences::boolValue(QLatin1String(SalesPack::enabledKey)), true);
    EXPECT_TRUE(SalesPack::isEnabled());
    settle();
    EXPECT_TRUE(shown("review.talkRatio"));
    EXPECT_TRUE(shown("dealNotes"));
    EXPECT_TRUE(shown("dealNotes.card"));
    EXPECT_TRUE(shown("dealSheet"));
    EXPECT_EQ(listMeta(), QString::fromUtf8("You 40% · Them 60%"));
    test::saveScreenshot(window.get(), "sales-meeting-screen-on");
    test::saveScreenshot(packWindow, "sales-pack-window-on");

    EXPECT_GT(child<QWidget>("review.column")->height(), columnOff);

    // Off: nothing of them is left, and the column closes up to its height before.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(model->salesPackEnabled());
    EXPECT_EQ(Preferences::boolValue(QLatin1String(SalesPack::enabledKey)), false);
    settle();
    EXPECT_FALSE(shown("review.talkRatio"));
    EXPECT_TRUE(child<QWidget>("dealNotes")->isHidden());
    EXPECT_TRUE(dealSheet->isHidden());
    EXPECT_EQ(listMeta(), startTime);
    EXPECT_EQ(child<QWidget>("review.column")->height(), columnOff);
    // The switch does not touch what the meeting has stored.
    EXPECT_EQ(model->callSessions().first().meetingSummary->dealNotes->need.value_or(""),
              "Forty seats");

    // Set elsewhere, the switch follows; closing the window changes nothing.
    model->setSalesPackEnabled(true);
    EXPECT_TRUE(toggle->isChecked());
    packWindow->close();
    EXPECT_SOON(windows.window(WindowIds::salesPack) == nullptr);
    EXPECT_TRUE(model->salesPackEnabled());
    settle();
    EXPECT_TRUE(shown("dealNotes"));
}

TEST_F(SalesPackWindowTest, FeatureTextsWrapInsideTheWidthAndAreNeverCut)
{
    auto model = makeScreenModel();
    model->setSalesPackEnabled(true);
    WindowRegistry windows(*model);
    QWidget* window = windows.open(WindowIds::salesPack);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* content = window->findChild<SalesPackWindow*>("salesPack");
    ASSERT_TRUE(content);
    EXPECT_EQ(window->width(), 460);
    EXPECT_EQ(content->width(), 460);
    EXPECT_EQ(window->height(), content->sizeHint().height());
    EXPECT_TRUE(window->findChild<SwitchToggle*>("salesPack.toggle")->isChecked());

    EXPECT_EQ(window->findChild<QMText*>("salesPack.title")->text(), "Sales pack");
    EXPECT_EQ(window->findChild<QMText*>("salesPack.leadIn")->text(),
              "Extra help for sales calls, all on this computer:");
    const QStringList bullets = {
        "Deal notes after every call: need, budget, timeline, decision makers, competitors, "
        "objections and the next step, only from what was said.",
        "A deal sheet on each account, gathered from all its calls.",
        "A follow-up email draft you review and send yourself.",
        "Talk-ratio coaching: a live meter with a target range of 35–45% of the talking.",
    };
    int lastBottom = 0;
    for (int i = 0; i < bullets.size(); ++i) {
        auto* text = window->findChild<QMText*>(QStringLiteral("salesPack.bullet/%1").arg(i));
        ASSERT_TRUE(text) << i;
        EXPECT_EQ(text->text(), bullets[i]);
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << i;
        const QRect inWindow(text->mapTo(window, QPoint(0, 0)), text->size());
        EXPECT_LE(inWindow.right(), 460 - 24) << i;
        EXPECT_GT(inWindow.top(), lastBottom) << "in order, one below the other";
        lastBottom = inWindow.bottom();
    }
    EXPECT_GT(window->findChild<QMText*>("salesPack.bullet/0")->height(),
              QFontMetrics(window->findChild<QMText*>("salesPack.bullet/0")->font()).height())
        << "the long first text takes more than one line";
    auto* toggle = window->findChild<SwitchToggle*>("salesPack.toggle");
    EXPECT_LE(toggle->mapTo(window, QPoint(0, toggle->height())).y(), window->height() - 24);
    test::saveScreenshot(window, "sales-pack-window");
}

} // namespace
