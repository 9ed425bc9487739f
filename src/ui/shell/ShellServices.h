#pragma once

#include <QDateTime>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillmere {

class AppModel;
class FirstRunModelSetup;
class PendingUpdateManager;
class UpdateChecker;

// What the windows take from their surroundings. production() gives the real ones; tests replace
// the desktop (URLs, quitting), the clock and the objects the start-up gate owns.
struct ShellServices
{
    // Hands a URL to the desktop: the mail program for mailto, the browser for web pages.
    std::function<void(const QUrl&)> openUrl;
    std::function<void()> quit;
    std::function<QDateTime()> now;
    quint64 physicalMemory = 0;

    // The model's steps that the start-up gate drives once the models are in place.
    std::function<void(AppModel&)> refreshModelChoices;
    std::function<void(AppModel&)> startServersIfNeeded;
    // Asks where to save and writes every finished meeting as Markdown.
    std::function<void(AppModel&)> exportAllMeetings;

    // The objects each main window's gate owns for as long as it lives.
    std::function<std::unique_ptr<FirstRunModelSetup>()> makeFirstRunSetup;
    std::function<std::unique_ptr<UpdateChecker>()> makeUpdateChecker;
    std::function<std::unique_ptr<PendingUpdateManager>()> makePendingUpdateManager;

    static ShellServices production();
};

} // namespace quillmere
