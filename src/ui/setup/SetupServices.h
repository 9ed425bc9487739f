#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillmere {

class MicrophoneAccess;

// What the setup screens take from the desktop. production() gives the real panels and the
// desktop's handlers; tests answer them.
struct SetupServices
{
    using FolderAnswer = std::function<void(std::optional<QString> folder)>;
    using FilesAnswer = std::function<void(QStringList files)>;

    // A folder panel over `parent`'s window showing `message`, its accept button titled `button`;
    // answers once, with none when cancelled.
    std::function<void(QWidget* parent, const QString& message, const QString& button,
                       FolderAnswer done)>
        chooseFolder;
    // A panel choosing several files that match `filter` ("Documents (*.pdf …)"); answers once,
    // with an empty list when cancelled.
    std::function<void(QWidget* parent, const QString& filter, FilesAnswer done)> chooseFiles;
    // Hands an address to the desktop: web pages to the browser, mail addresses to the mail
    // program, "quillmere-settings:" addresses to the sound settings.
    std::function<void(const QUrl&)> openUrl;
    // Shows a folder in the file manager.
    std::function<void(const QString& path)> revealInFileManager;
    // Ends the application.
    std::function<void()> quit;
    std::function<QDateTime()> now;
    // The microphone permission as the sound server gives it.
    std::shared_ptr<MicrophoneAccess> microphone;
    quint64 physicalMemory = 0;

    static SetupServices production();
};

} // namespace quillmere
