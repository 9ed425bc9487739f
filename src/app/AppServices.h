#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

class EventStore;
class SystemAudioCapture;

// The one desktop seam, for the model and the screens: clocks, memory, addresses (pages, mail,
// sound settings), the file manager, panels, quitting. Tests replace what they cannot drive.
struct AppServices
{
    using SystemAudioStarter =
        std::function<QCoro::Task<void>(SystemAudioCapture&, QString path, bool onlyThisApp)>;
    // Wall clock, in local time everywhere: what is shown or grouped by day (meeting dates, due
    // dates, today's calls) is the user's day, and what is stored converts to UTC itself.
    std::function<QDateTime()> now;
    // Monotonic clock of the system-level freshness.
    std::function<std::chrono::steady_clock::time_point()> steadyNow;
    // The user id places the local servers' loopback ports.
    quint32 userID = 0;
    quint64 physicalMemory = 0;
    // The loopback port of a server role (bases 8190 answer, 8191 embedding, 8192 live
    // whisper-server, 8193 rerank); unset: the per-user port of userID.
    std::function<int(int basePort)> port;
    // Starts the system-audio capture of a call.
    SystemAudioStarter startSystemAudio;
    // Makes the output `uid` the system default; false when the sound server refused. Blocking:
    // called off the main thread.
    std::function<bool(const QString& uid)> setDefaultOutput;
    // The user's calendars and reminders; unset: the calendar folders of this user.
    std::function<std::unique_ptr<EventStore>()> makeEventStore;
    // Hands an address to the desktop's program for it (browser, mail program, the sound
    // settings); `unopened` runs afterwards, on the main thread, when no program took it (none
    // is set up for its kind, or it could not start).
    std::function<void(const QUrl&, std::function<void()> unopened)> openUrl;
    // Shows a file or folder in the file manager.
    std::function<void(const QString& path)> revealInFileManager;
    // Ends the application; a termination signal (SIGTERM, SIGINT, SIGHUP) ends up here.
    std::function<void()> quit;
    bool handleTerminationSignals = true;

    // Panels the model asks the user through; the application's windows provide them. Unset,
    // or answered with none, nothing is chosen.
    // A save panel proposing `name`; the chosen file's path.
    std::function<QCoro::Task<std::optional<QString>>(QString name)> chooseSaveFile;
    // A folder panel with a message and an accept button; the chosen folder's path.
    std::function<QCoro::Task<std::optional<QString>>(QString message, QString button)>
        chooseFolder;
    // An open panel for several files matching `nameFilters` ("Documents (*.pdf *.txt)"), or
    // for one folder; the chosen items in the panel's order, empty when cancelled.
    struct OpenPanel
    {
        bool folder = false;
        QStringList nameFilters;
    };
    std::function<QCoro::Task<QList<QUrl>>(OpenPanel panel)> chooseToOpen;

    static AppServices production();
};

} // namespace quillmere
