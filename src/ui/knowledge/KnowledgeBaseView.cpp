#include "ui/knowledge/KnowledgeBaseView.h"

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "ui/design/LiveStyle.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/knowledge/AddDocumentCard.h"
#include "ui/knowledge/ConnectedFoldersCard.h"
#include "ui/knowledge/DocumentsList.h"
#include "ui/knowledge/IconButton.h"
#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace quillmere {

namespace L = KnowledgeBaseLogic;

namespace {

// The contents editor takes a long text in pieces, as many in one turn of the event loop as fit
// in this time: all at once, the blocks of a long text would hold the window for a quarter of a
// second, and a turn per small piece spends more on the turns than on the text.
constexpr auto contentsTurn = std::chrono::milliseconds(10);
constexpr qsizetype contentsPiece = 16 * 1024;

// Appends `text` from `from` on to the editor's text, pieces at a time per turn of the event loop,
// until all of it is in or the editor is gone; the first turn takes one piece, as the sheet
// still has to be shown in it.
void appendContents(QPlainTextEdit* editor, const QString& text, qsizetype from)
{
    const QDeadlineTimer turn(from == 0 ? std::chrono::milliseconds(0) : contentsTurn);
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    // One change for the layout and the scroll bar per turn, not one per piece.
    end.beginEditBlock();
    do {
        qsizetype to = std::min(text.size(), from + contentsPiece);
        // A pair of UTF-16 units stays in one piece.
        if (to < text.size() && text.at(to - 1).isHighSurrogate())
            --to;
        end.insertText(text.mid(from, to - from));
        from = to;
    } while (from < text.size() && !turn.hasExpired());
    end.endEditBlock();
    if (from < text.size())
        QTimer::singleShot(0, editor, [editor, text, from] { appendContents(editor, text, from); });
}

// A popup that says when it goes, however it was closed.
class Popover : public QFrame
{
public:
    Popover(QWidget* parent, std::function<void()> onHide)
        : QFrame(parent, Qt::Popup), onHide_(std::move(onHide))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (auto hide = std::exchange(onHide_, {}))
            hide();
    }

private:
    std::function<void()> onHide_;
};

} // namespace

KnowledgeBaseView::KnowledgeBaseView(AppModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model)
{
    setObjectName(QStringLiteral("knowledgeBaseView"));
    setWindowTitle(QString::fromUtf8(L::screenTitle));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("kbContent"));
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s16);

    addCard_ = new AddDocumentCard(model_, content);
    column->addWidget(addCard_);
    connect(addCard_, &AddDocumentCard::chooseFileRequested, this, [this] { openImporter(false); });
    connect(addCard_, &AddDocumentCard::filesDropped, this, &KnowledgeBaseView::ingestDropped);

    foldersCard_ = new ConnectedFoldersCard(model_, content);
    column->addWidget(foldersCard_);
    connect(foldersCard_, &ConnectedFoldersCard::connectRequested, this,
            [this] { openImporter(true); });
    connect(foldersCard_, &ConnectedFoldersCard::revealRequested, this,
            [this](const QString& path) {
                if (model_.services().revealInFileManager)
                    model_.services().revealInFileManager(path);
            });
    connect(foldersCard_, &ConnectedFoldersCard::disconnectRequested, this,
            &KnowledgeBaseView::askToDisconnect);

    errorBanner_ = new QWidget(content);
    errorBanner_->setObjectName(QStringLiteral("kbUploadError"));
    auto* banner = new QHBoxLayout(errorBanner_);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(QMSpacing::s8);
    errorNotice_ = new QMDegradedNotice(QString(), errorBanner_);
    errorNotice_->setObjectName(QStringLiteral("kbUploadErrorNotice"));
    banner->addWidget(errorNotice_, 1, Qt::AlignTop);
    auto* dismiss = new IconButton(QStringLiteral("xmark"), QString::fromUtf8(L::dismissText),
                                   QMColor::Token::textMuted, errorBanner_, 11);
    dismiss->setObjectName(QStringLiteral("kbDismissError"));
    auto* dismissBox = new QVBoxLayout;
    dismissBox->setContentsMargins(0, 10, 0, 0);
    dismissBox->addWidget(dismiss);
    dismissBox->addStretch(1);
    banner->addLayout(dismissBox);
    connect(dismiss, &QToolButton::clicked, this,
            [this] { model_.documentLibrary().setDocumentUploadError(std::nullopt); });
    column->addWidget(errorBanner_);

    const auto services = model_.services();
    documents_ =
        new DocumentsList(model_, services.now ? services.now : std::function<QDateTime()>([] {
                              return QDateTime::currentDateTime();
                          }),
                          content);
    column->addWidget(documents_);
    connect(documents_, &DocumentsList::actionTriggered, this, &KnowledgeBaseView::act);
    column->addStretch(1);
    setWidget(content);

    const auto later = [this] { refreshLater_.schedule(); };
    // The pasted text's own changes are the card's alone: typing never rebuilds the lists.
    connect(&model_.documentLibrary(), &DocumentLibrary::knowledgeBaseDocumentsChanged, this,
            later);
    connect(&model_.documentLibrary(), &DocumentLibrary::processingDocumentNamesChanged, this,
            later);
    connect(&model_.documentLibrary(), &DocumentLibrary::connectedFoldersChanged, this, later);
    connect(&model_.documentLibrary(), &DocumentLibrary::folderFilesDownloadingChanged, this,
            later);
    connect(&model_.documentLibrary(), &DocumentLibrary::documentUploadErrorChanged, this, later);
    connect(&model_.documentLibrary(), &DocumentLibrary::importTotalChanged, this, later);
    connect(&model_.documentLibrary(), &DocumentLibrary::importDoneChanged, this, later);
    connect(&model_.documentLibrary(), &DocumentLibrary::importPausedChanged, this, later);
    connect(&model_.documentLibrary(), &DocumentLibrary::importWaitingForCallChanged, this, later);
    connect(&model_, &AppModel::isCapturingChanged, this, later);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this,
            [this] { documents_->view()->viewport()->update(); });
    refresh();
}

KnowledgeBaseView::~KnowledgeBaseView()
{
    // A popover or sheet still open must not call back into a screen being destroyed.
    if (renamePopover_)
        delete renamePopover_.data();
}

void KnowledgeBaseView::refresh()
{
    foldersCard_->refresh();
    const auto& error = model_.documentLibrary().documentUploadError();
    errorBanner_->setVisible(error.has_value());
    if (error)
        errorNotice_->setText(*error);
    const bool listed = L::documentsListVisible(model_.documentLibrary().processingDocumentNames(),
                                                model_.documentLibrary().knowledgeBaseDocuments());
    documents_->setVisible(listed);
    if (listed)
        documents_->refresh();
}

void KnowledgeBaseView::openImporter(bool folder)
{
    // One importer serves both pickers; while it is open another opener does nothing.
    if (isImporterPresented())
        return;
    pickingFolder_ = folder;
    if (folder)
        isFolderPickerPresented_ = true;
    else
        isFilePickerPresented_ = true;
    presentImporter();
}

QCoro::Task<void> KnowledgeBaseView::presentImporter()
{
    QPointer<KnowledgeBaseView> self(this);
    QList<QUrl> urls;
    if (const auto choose = model_.services().chooseToOpen) {
        auto choosing = choose(L::importerRequest(pickingFolder_));
        urls = co_await std::move(choosing);
    }
    if (!self)
        co_return;
    // The mode is read before the presentation ends.
    const auto completion = L::importerCompletion(pickingFolder_, urls);
    isFilePickerPresented_ = false;
    isFolderPickerPresented_ = false;
    switch (completion.action) {
    case L::ImporterCompletion::Action::connectFolder:
        model_.documentLibrary().connectFolder(
            completion.urls.first()); // a refused folder shows nothing
        break;
    case L::ImporterCompletion::Action::ingestFiles:
        model_.documentLibrary().ingestFiles(completion.urls);
        break;
    case L::ImporterCompletion::Action::nothing:
        break;
    }
}

void KnowledgeBaseView::ingestDropped(const QList<QUrl>& urls)
{
    const QList<QUrl> local = L::localFileUrls(urls);
    if (!local.isEmpty())
        model_.documentLibrary().ingestFiles(local);
}

std::optional<KBDocument> KnowledgeBaseView::document(const QUuid& id) const
{
    for (const KBDocument& document : model_.documentLibrary().knowledgeBaseDocuments()) {
        if (document.id == id)
            return document;
    }
    return std::nullopt;
}

void KnowledgeBaseView::act(const QUuid& id, DocumentRowDelegate::Action action,
                            const QRect& button)
{
    const auto found = document(id);
    if (!found)
        return;
    switch (action) {
    case DocumentRowDelegate::Action::rename:
        showRename(*found, button);
        break;
    case DocumentRowDelegate::Action::viewContents:
        showContents(*found);
        break;
    case DocumentRowDelegate::Action::reveal:
        if (model_.services().revealInFileManager)
            model_.services().revealInFileManager(found->fileURL.toLocalFile());
        break;
    case DocumentRowDelegate::Action::download:
        model_.documentLibrary().exportDocument(id);
        break;
    case DocumentRowDelegate::Action::remove:
        askToDelete(*found);
        break;
    }
}

void KnowledgeBaseView::askToDelete(const KBDocument& document)
{
    if (alert_)
        return;
    deletingDocument_ = document;
    const QUuid id = document.id;
    alert_ = new QMConfirmDialog(
        L::deleteDocumentAlertTitle(document.name), QString::fromUtf8(L::deleteMessage),
        {{QString::fromUtf8(L::cancelText), QMConfirmDialog::Role::cancel, {}},
         {QString::fromUtf8(L::deleteText), QMConfirmDialog::Role::destructive,
          [this, id] { model_.documentLibrary().deleteDocument(id); }}},
        this);
    alert_->setObjectName(QStringLiteral("kbDeleteAlert"));
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert_, &QDialog::finished, this, [this] { deletingDocument_.reset(); });
    alert_->open();
}

void KnowledgeBaseView::askToDisconnect(const QUuid& folderID)
{
    if (alert_)
        return;
    for (const ConnectedFolder& folder : model_.documentLibrary().connectedFolders()) {
        if (folder.id != folderID)
            continue;
        disconnectingFolder_ = folder;
        alert_ = new QMConfirmDialog(
            L::disconnectFolderAlertTitle(folder.path), QString::fromUtf8(L::disconnectMessage),
            {{QString::fromUtf8(L::cancelText), QMConfirmDialog::Role::cancel, {}},
             {QString::fromUtf8(L::disconnectText), QMConfirmDialog::Role::destructive,
              [this, folderID] { model_.documentLibrary().disconnectFolder(folderID); }}},
            this);
        alert_->setObjectName(QStringLiteral("kbDisconnectAlert"));
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert_, &QDialog::finished, this, [this] { disconnectingFolder_.reset(); });
        alert_->open();
        return;
    }
}

void KnowledgeBaseView::showContents(const KBDocument& document)
{
    if (contentsSheet_)
        return;
    viewingDocument_ = document; // the sheet shows this copy
    QDialog* sheet = makeContentsSheet(document, this);
    connect(sheet, &QDialog::finished, this, [this] { viewingDocument_.reset(); });
    contentsSheet_ = sheet;
    sheet->open();
}

QDialog* KnowledgeBaseView::makeContentsSheet(const KBDocument& document, QWidget* parent)
{
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("kbContentsSheet"));
    sheet->setWindowTitle(document.name);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedSize(480, 480);
    sheet->setAutoFillBackground(true);
    QMTheme::instance().attachWindow(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(QMSpacing::s16, QMSpacing::s16, QMSpacing::s16, QMSpacing::s16);
    column->setSpacing(QMSpacing::s12);
    auto* header = new QHBoxLayout;
    auto* name = new QMText(document.name, sheet);
    name->setObjectName(QStringLiteral("kbContentsName"));
    name->setFont(QMFont::system(15, QFont::DemiBold));
    name->setWordWrap(true);
    header->addWidget(name, 1, Qt::AlignVCenter);
    auto* close =
        new IconButton(QStringLiteral("xmark.circle.fill"), QString::fromUtf8(L::closeName),
                       QMColor::Token::textMuted, sheet, 16);
    close->setObjectName(QStringLiteral("kbContentsClose"));
    close->setToolTip(QString());
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    auto* added = new QMText(L::addedLine(document.addedAt), sheet);
    added->setObjectName(QStringLiteral("kbContentsAdded"));
    added->setFont(QMFont::system(11));
    added->setColorToken(QMColor::Token::textMuted);
    column->addWidget(added);
    // A plain-text editor: the text may be megabytes long and must never be read as markup.
    auto* text = new QPlainTextEdit(sheet);
    text->setObjectName(QStringLiteral("kbContentsText"));
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(QMFont::system(12.5));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LiveStyle::followAppearance(text, [text] {
        QPalette palette = text->palette();
        palette.setColor(QPalette::Text, QMTheme::color(text, QMColor::Token::textSecondary));
        palette.setColor(QPalette::Base, Qt::transparent);
        text->setPalette(palette);
    });
    // The first piece now (a short text is all of it), the rest as the sheet shows.
    appendContents(text, document.extractedText, 0);
    column->addWidget(text, 1);
    return sheet;
}

void KnowledgeBaseView::showRename(const KBDocument& document, const QRect& button)
{
    if (renamePopover_)
        renamePopover_->close();
    renameText_ = document.name;
    renamingDocument_ = document;
    const QUuid id = document.id;
    auto* popover = new Popover(this, [this] { renamingDocument_.reset(); });
    popover->setObjectName(QStringLiteral("kbRenamePopover"));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(QMSpacing::s16, QMSpacing::s16, QMSpacing::s16, QMSpacing::s16);
    column->setSpacing(QMSpacing::s8);
    auto* title = new QMText(QString::fromUtf8(L::renameTitle), popover);
    title->setFont(QMFont::system(12.5, QFont::Medium));
    column->addWidget(title);
    auto* field = new QLineEdit(renameText_, popover);
    field->setObjectName(QStringLiteral("kbRenameField"));
    field->setPlaceholderText(QString::fromUtf8(L::renamePlaceholder));
    field->setFixedWidth(220);
    column->addWidget(field);
    auto* confirm = new QMButton(QMButtonKind::primary, QString::fromUtf8(L::renameHelp), popover);
    confirm->setObjectName(QStringLiteral("kbRenameConfirm"));
    confirm->setFullWidth(true);
    column->addWidget(confirm);
    const auto follow = [this, confirm](const QString& text) {
        renameText_ = text;
        confirm->setEnabled(L::renameEnabled(text));
    };
    follow(renameText_);
    connect(field, &QLineEdit::textChanged, popover, follow);
    // Return renames whatever the field holds; a blank name then changes nothing.
    connect(field, &QLineEdit::returnPressed, popover, [this, id] { confirmRename(id); });
    connect(confirm, &QPushButton::clicked, popover, [this, id] { confirmRename(id); });
    renamePopover_ = popover;
    popover->adjustSize();
    popover->move(button.left() + button.width() / 2 - popover->width() / 2, button.bottom() + 4);
    popover->show();
    field->setFocus();
    field->selectAll();
}

void KnowledgeBaseView::confirmRename(const QUuid& id)
{
    model_.documentLibrary().renameDocument(id, renameText_); // as typed: the model trims it
    renamingDocument_.reset();
    if (renamePopover_)
        renamePopover_->close();
}

} // namespace quillmere
