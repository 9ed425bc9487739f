#include "ui/knowledge/DocumentsList.h"

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMFullHeightListView.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/knowledge/DocumentListModel.h"
#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace L = KnowledgeBaseLogic;

namespace {

QMText* smallText(const QString& words, QWidget* parent)
{
    auto* text = new QMText(words, parent);
    text->setFont(QMFont::system(11));
    text->setColorToken(QMColor::Token::textMuted);
    return text;
}

} // namespace

DocumentsList::DocumentsList(AppModel& model, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), model_(model), now_(std::move(now))
{
    setObjectName(QStringLiteral("kbDocuments"));
    // "34 seconds ago" moves on while the list is shown, not only when a document changes.
    dateRefresh_ = new QTimer(this);
    dateRefresh_->setInterval(dateRefreshInterval);
    connect(dateRefresh_, &QTimer::timeout, this, &DocumentsList::refresh);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    column->addWidget(
        new QMLabel(QString::fromUtf8(L::sourcesLabel), QMColor::Token::textMuted, this));

    auto* progress = new QMCard(QMSpacing::s12, QMRadius::card - 1, this);
    progress->setObjectName(QStringLiteral("kbImportProgress"));
    progress->contentLayout()->setSpacing(6);
    auto* head = new QHBoxLayout;
    progressText_ = new QMText(QString(), progress);
    progressText_->setObjectName(QStringLiteral("kbImportProgressText"));
    progressText_->setFont(QMFont::system(13, QFont::Medium));
    head->addWidget(progressText_, 0, Qt::AlignVCenter);
    head->addStretch(1);
    pauseResume_ = new QMButton(QMButtonKind::outline, QString::fromUtf8(L::pauseText), progress);
    pauseResume_->setObjectName(QStringLiteral("kbImportPauseResume"));
    pauseResume_->setTint(QMColor::Token::text);
    head->addWidget(pauseResume_, 0, Qt::AlignVCenter);
    progress->contentLayout()->addLayout(head);
    connect(pauseResume_, &QPushButton::clicked, this, [this] {
        model_.documentLibrary().setImportPaused(!model_.documentLibrary().importPaused());
    });
    progressBar_ = new QProgressBar(progress);
    progressBar_->setObjectName(QStringLiteral("kbImportProgressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    progress->contentLayout()->addWidget(progressBar_);
    progressNote_ = smallText(QString(), progress);
    progressNote_->setObjectName(QStringLiteral("kbImportNote"));
    progressNote_->setWordWrap(true);
    progress->contentLayout()->addWidget(progressNote_);
    progressCard_ = progress;
    column->addWidget(progress);

    // At most three names show; a row is known by its place, so equal names are separate rows.
    for (int i = 0; i < 3; ++i) {
        auto* card = new QMCard(QMSpacing::s12, QMRadius::card - 1, this);
        card->setObjectName(QStringLiteral("kbProcessing/%1").arg(i));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        card->contentLayout()->addLayout(row);
        row->addWidget(new QMSpinner(QMSpinner::Size::small, card), 0, Qt::AlignVCenter);
        auto* name = new QMText(QString(), card);
        name->setObjectName(QStringLiteral("kbProcessingName"));
        name->setFont(QMFont::system(13));
        name->setColorToken(QMColor::Token::textMuted);
        row->addWidget(name, 1, Qt::AlignVCenter);
        row->addWidget(smallText(QString::fromUtf8(L::processingText), card), 0, Qt::AlignVCenter);
        column->addWidget(card);
        processingRows_.append(card);
    }
    overflow_ = smallText(QString(), this);
    overflow_->setObjectName(QStringLiteral("kbProcessingOverflow"));
    column->addWidget(overflow_);

    rows_ = new DocumentListModel(this);
    view_ = new QMFullHeightListView(
        [] { return DocumentRowDelegate::cardHeight() + DocumentRowDelegate::rowGap; }, this);
    view_->setObjectName(QStringLiteral("kbDocumentList"));
    view_->setModel(rows_);
    auto* delegate = new DocumentRowDelegate(view_);
    view_->setItemDelegate(delegate);
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view_->viewport()->setAutoFillBackground(false);
    column->addWidget(view_);
    connect(delegate, &DocumentRowDelegate::actionTriggered, this,
            [this](const QUuid& id, DocumentRowDelegate::Action action, const QRect& button) {
                Q_EMIT actionTriggered(
                    id, action,
                    QRect(view_->viewport()->mapToGlobal(button.topLeft()), button.size()));
            });
}

QList<DocumentListModel::Row> DocumentsList::rowsFor(const QList<KBDocument>& documents,
                                                     const QList<ConnectedFolder>& folders,
                                                     const QDateTime& now)
{
    const QHash<QUuid, QString> folderNames = L::documentFolderNames(folders);
    QList<DocumentListModel::Row> rows;
    rows.reserve(documents.size());
    for (const KBDocument& document : L::sortedDocuments(documents)) {
        const auto folder = folderNames.constFind(document.id);
        rows.append({document.id, document.name, L::relativeDateText(document.addedAt, now),
                     folder == folderNames.cend() ? std::nullopt : std::optional(*folder)});
    }
    return rows;
}

QRect DocumentsList::rowRect(const QUuid& id) const
{
    const int row = rows_->rowOf(id);
    return row < 0 ? QRect() : view_->visualRect(rows_->index(row));
}

void DocumentsList::refresh()
{
    const int total = model_.documentLibrary().importTotal();
    const int done = model_.documentLibrary().importDone();
    progressCard_->setVisible(total >= 1);
    if (total >= 1) {
        progressText_->setText(L::importProgressText(done, total));
        pauseResume_->setText(L::pauseResumeTitle(model_.documentLibrary().importPaused()));
        const auto range = L::importProgressRange(done, total);
        progressBar_->setRange(0, range.maximum);
        progressBar_->setValue(range.value);
        progressNote_->setText(L::importNote(model_.documentLibrary().importPaused(),
                                             model_.documentLibrary().importWaitingForCall()));
    }

    const auto processing = L::processingRows(model_.documentLibrary().processingDocumentNames());
    for (int i = 0; i < processingRows_.size(); ++i) {
        QWidget* row = processingRows_[i];
        row->setVisible(i < processing.shown.size());
        if (i < processing.shown.size())
            row->findChild<QMText*>(QStringLiteral("kbProcessingName"))
                ->setText(processing.shown[i]);
    }
    overflow_->setVisible(processing.overflowText.has_value());
    overflow_->setText(processing.overflowText.value_or(QString()));

    QList<DocumentListModel::Row> rows =
        rowsFor(model_.documentLibrary().knowledgeBaseDocuments(),
                model_.documentLibrary().connectedFolders(), now_());
    const bool sized = rows.size() != rows_->rowCount();
    rows_->setRows(std::move(rows));
    if (sized)
        view_->updateGeometry();
}

void DocumentsList::setDateRefreshInterval(std::chrono::milliseconds interval)
{
    dateRefresh_->setInterval(interval);
}

void DocumentsList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Dates may have aged while the screen was away.
    if (!dateRefresh_->isActive())
        refresh();
    dateRefresh_->start();
}

void DocumentsList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    dateRefresh_->stop();
}

} // namespace quillmere
