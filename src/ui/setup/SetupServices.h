#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace quillmere {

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
    // program.
    std::function<void(const QUrl&)> openUrl;
    // Shows a folder in the file manager.
    std::function<void(const QString& path)> revealInFileManager;
    // Ends the application.
    std::function<void()> quit;
    std::function<QDateTime()> now;

    static SetupServices production();
};

} // namespace quillmere
