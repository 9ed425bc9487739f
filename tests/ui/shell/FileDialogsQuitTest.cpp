// A panel still open when the application quits answers as a cancel: after the quit no event
// loop runs, so whoever waits for the panel would otherwise wait forever. (A test of its own: it
// runs and ends the application's event loop.)

#include "ui/shell/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

QCoro::Task<void> into(QCoro::Task<std::optional<QString>> task,
                       std::optional<std::optional<QString>>& answer)
{
    answer = co_await std::move(task);
}

} // namespace

TEST(FileDialogsQuitTest, APanelOpenWhenTheApplicationQuitsAnswersNothing)
{
    const AppServices panels = FileDialogs::withPanels({});
    std::optional<std::optional<QString>> folder;
    bool shownAtQuit = false;
    into(panels.chooseFolder("Pick one", "Use"), folder);
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            shownAtQuit |= qobject_cast<QFileDialog*>(w) && w->isVisible();
        QCoreApplication::quit();
    });
    QApplication::exec();
    EXPECT_TRUE(shownAtQuit);
    ASSERT_TRUE(folder.has_value()) << "the panel never answered";
    EXPECT_EQ(*folder, std::nullopt);
}
