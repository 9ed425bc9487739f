#include "ui/setup/SetupServices.h"

#include "app/AppServices.h"
#include "platform/MicrophoneAccess.h"
#include "platform/SoundSettings.h"
#include "runtime/BundledRuntime.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace quillmere {

namespace {

QFileDialog* panel(QWidget* parent, const QString& title)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    // Qt's own panel: a desktop's chooser may ignore the button label set here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

} // namespace

SetupServices SetupServices::production()
{
    SetupServices services;
    services.chooseFolder = [](QWidget* parent, const QString& message, const QString& button,
                               FolderAnswer done) {
        // Qt's panel has no message line; the message is its title.
        QFileDialog* dialog = panel(parent, message);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        if (!button.isEmpty())
            dialog->setLabelText(QFileDialog::Accept, button);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (result == QDialog::Accepted && !chosen.isEmpty())
                done(chosen.first());
            else
                done(std::nullopt);
        });
        dialog->open();
    };
    services.chooseFiles = [](QWidget* parent, const QString& filter, FilesAnswer done) {
        QFileDialog* dialog = panel(parent, QString());
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(filter);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        });
        dialog->open();
    };
    const AppServices desktop = AppServices::production();
    services.openUrl = [open = desktop.openUrl](const QUrl& url) {
        if (url.scheme() == QLatin1String(SoundSettings::scheme))
            SoundSettings::open(url);
        else if (open)
            open(url);
    };
    services.revealInFileManager = desktop.revealInFileManager;
    services.quit = [] { QCoreApplication::quit(); };
    services.now = [] { return QDateTime::currentDateTimeUtc(); };
    services.microphone = MicrophoneAccess::soundServer();
    services.physicalMemory = BundledRuntime::physicalMemory();
    return services;
}

} // namespace quillmere
