#include "MeetingsTestSupport.h"

#include "ui/meetings/MeetingListModel.h"
#include "ui/meetings/MeetingsView.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"

#include <QListView>
#include <QTest>

using namespace quillmere;
using Status = CallSession::Status;

namespace {

// The meetings screens as the main window hosts them: built by the shell's factory, inside its
// navigation stack.
class MeetingsNavigationTest : public test::MeetingsFixture
{
protected:
    NavigationStack* makeStack(AppModel& model)
    {
        auto* stack = new NavigationStack([&model](const NavigationRoute& route) -> QWidget* {
            if (const QUuid* id = std::get_if<QUuid>(&route))
                return ScreenFactory::meetingScreen(model, *id);
            auto* page = new QWidget;
            page->setObjectName("accountPage");
            return page;
        });
        stack->setRoot(ScreenFactory::meetingsList(
            model, [this](const QString& identifier) { openedWindows.append(identifier); }));
        return stack;
    }
    static void clickRow(MeetingsView* screen, const QUuid& id)
    {
        const int row = test::meetingRows(screen)->rowOf(id);
        const QRect rect =
            test::meetingsList(screen)->visualRect(test::meetingRows(screen)->index(row));
        QTest::mouseClick(test::meetingsList(screen)->viewport(), Qt::LeftButton, {},
                          rect.center());
    }

    QStringList openedWindows;
};

TEST_F(MeetingsNavigationTest, RowsPushTheMeetingOrBringTheLivePanelForward)
{
    auto model = makeScreenModel();
    const CallSession paused = test::meetingWith(Status::paused(), "Now");
    const CallSession done = test::meetingWith(Status::done(), "Earlier");
    model->setCallSessions({done, paused});
    NavigationStack* stack = makeStack(*model);
    show(stack);
    auto* screen = qobject_cast<MeetingsView*>(stack->root());
    ASSERT_TRUE(screen);

    clickRow(screen, paused.id);
    EXPECT_EQ(openedWindows, QStringList{"live-panel"});
    EXPECT_TRUE(stack->path().isEmpty());

    clickRow(screen, done.id);
    ASSERT_EQ(stack->path().size(), 1);
    EXPECT_EQ(std::get<QUuid>(stack->path().first()), done.id);
}

} // namespace
