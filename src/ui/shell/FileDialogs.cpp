#include "ui/shell/FileDialogs.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace quillmere::FileDialogs {

namespace {

QFileDialog* makeDialog()
{
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

// The chosen files of a dialog once it closes; empty when cancelled.
QCoro::Task<QList<QUrl>> chosen(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard || result != QDialog::Accepted)
        co_return QList<QUrl>();
    co_return guard->selectedUrls();
}

QCoro::Task<QList<QUrl>> chooseToOpen(AppServices::OpenPanel panel)
{
    QFileDialog* dialog = makeDialog();
    if (panel.folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilters(panel.nameFilters);
    }
    co_return co_await chosen(dialog);
}

QCoro::Task<std::optional<QString>> chooseSaveFile(QString name)
{
    QFileDialog* dialog = makeDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(name);
    const QList<QUrl> urls = co_await chosen(dialog);
    if (urls.isEmpty() || !urls.first().isLocalFile())
        co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

QCoro::Task<std::optional<QString>> chooseFolder(QString message, QString button)
{
    QFileDialog* dialog = makeDialog();
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowTitle(message);
    dialog->setLabelText(QFileDialog::Accept, button);
    const QList<QUrl> urls = co_await chosen(dialog);
    if (urls.isEmpty() || !urls.first().isLocalFile())
        co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

} // namespace

AppServices withPanels(AppServices services)
{
    if (!services.chooseToOpen)
        services.chooseToOpen = &chooseToOpen;
    if (!services.chooseSaveFile)
        services.chooseSaveFile = &chooseSaveFile;
    if (!services.chooseFolder)
        services.chooseFolder = &chooseFolder;
    return services;
}

} // namespace quillmere::FileDialogs
