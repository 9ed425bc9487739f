#include "ui/shell/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

namespace quillmere::FileDialogs {

namespace {

// What a panel answered and who waits for it; shared by the awaiting coroutine and the
// connections that answer, so either side may end first.
struct PanelAnswer
{
    QList<QUrl> chosen;
    bool answered = false;
    std::coroutine_handle<> waiting;
    QList<QMetaObject::Connection> connections;

    void answer(QList<QUrl> urls)
    {
        if (answered)
            return;
        answered = true;
        chosen = std::move(urls);
        for (const QMetaObject::Connection& connection : std::as_const(connections))
            QObject::disconnect(connection);
        if (const std::coroutine_handle<> handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

// The answer of a panel: its choice when accepted; nothing when it is cancelled, its window is
// closed or destroyed, or the application quits first. Whoever awaits it always goes on.
class PanelAnswered
{
public:
    explicit PanelAnswered(QFileDialog* dialog) : state_(std::make_shared<PanelAnswer>())
    {
        const std::shared_ptr<PanelAnswer> state = state_;
        const QPointer<QFileDialog> guard(dialog);
        state->connections << QObject::connect(dialog, &QDialog::finished, [state, guard](int r) {
            // The slot, and the state it holds, may go as it answers: the copy keeps the state.
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
            const std::shared_ptr<PanelAnswer> keep = state;
            keep->answer(r == QDialog::Accepted && guard ? guard->selectedUrls() : QList<QUrl>());
        });
        state->connections << QObject::connect(dialog, &QObject::destroyed, [state] {
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): as above
            const std::shared_ptr<PanelAnswer> keep = state;
            keep->answer({});
        });
        // No event loop runs after the quit: the panel answers while the application ends.
        if (QCoreApplication* application = QCoreApplication::instance())
            state->connections << QObject::connect(application, &QCoreApplication::aboutToQuit,
                                                   dialog, &QDialog::reject);
    }

    bool await_ready() const noexcept { return state_->answered; }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { state_->waiting = awaiting; }
    QList<QUrl> await_resume() const { return state_->chosen; }

private:
    std::shared_ptr<PanelAnswer> state_;
};

// Qt's own panel on every desktop: a desktop's chooser may ignore the labels set here.
QFileDialog* makeDialog()
{
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("panel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

// The chosen files of a dialog once it answers; empty when it did not answer with a choice.
QCoro::Task<QList<QUrl>> chosen(QFileDialog* dialog)
{
    PanelAnswered answered(dialog);
    dialog->open();
    co_return co_await answered;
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
    auto choosing = chosen(dialog);
    co_return co_await std::move(choosing);
}

QCoro::Task<std::optional<QString>> chooseSaveFile(QString name)
{
    QFileDialog* dialog = makeDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A meeting's export proposes a Markdown name: the panel is of that type, so a name typed
    // without the extension is saved with it. Other exports (a document) keep their own name.
    if (name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
        dialog->setNameFilters({QStringLiteral("Markdown (*.md)")});
        dialog->setDefaultSuffix(QStringLiteral("md"));
    }
    dialog->selectFile(name);
    auto choosing = chosen(dialog);
    const QList<QUrl> urls = co_await std::move(choosing);
    if (urls.isEmpty() || !urls.first().isLocalFile())
        co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

QCoro::Task<std::optional<QString>> chooseFolder(QString message, QString button)
{
    QFileDialog* dialog = makeDialog();
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Qt's panel has no message line: the message is its title.
    dialog->setWindowTitle(message);
    if (!button.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, button);
    auto choosing = chosen(dialog);
    const QList<QUrl> urls = co_await std::move(choosing);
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
