#include "ui/knowledge/ConnectedFoldersCard.h"

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/knowledge/IconButton.h"
#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmere {

namespace L = KnowledgeBaseLogic;

namespace {

// One line that gives up its middle when too narrow; the whole text stays its tooltip and its
// accessible text. The "shownText" property holds what is painted.
class ElidedLine : public QWidget
{
public:
    ElidedLine(const QString& text, QWidget* parent) : QWidget(parent)
    {
        setFont(QMFont::system(11));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setText(text);
    }
    void setText(const QString& text)
    {
        text_ = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { elide(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QMTheme::color(this, QMColor::Token::textMuted));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, property("shownText").toString());
    }

private:
    void elide()
    {
        setProperty("shownText", fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
        update();
    }
    QString text_;
};

} // namespace

ConnectedFoldersCard::ConnectedFoldersCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("kbConnectedFolders"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    column->addWidget(
        new QMLabel(QString::fromUtf8(L::foldersLabel), QMColor::Token::textMuted, this));
    for (const char* words : {L::foldersExplanation, L::foldersPrivacy}) {
        auto* text = new QMText(QString::fromUtf8(words), this);
        text->setFont(QMFont::system(12));
        text->setColorToken(QMColor::Token::textSecondary);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(QMSpacing::s8);
    column->addLayout(rowsLayout_);
    iCloudNote_ = new QMText(QString(), this);
    iCloudNote_->setObjectName(QStringLiteral("kbICloudNote"));
    iCloudNote_->setFont(QMFont::system(11));
    iCloudNote_->setColorToken(QMColor::Token::textMuted);
    iCloudNote_->setWordWrap(true);
    column->addWidget(iCloudNote_);
    auto* connectButton =
        new QMButton(QMButtonKind::outline, QString::fromUtf8(L::connectFolderText), this);
    connectButton->setObjectName(QStringLiteral("kbConnectFolder"));
    connectButton->setTint(QMColor::Token::text);
    column->addWidget(connectButton, 0, Qt::AlignLeft);
    connect(connectButton, &QPushButton::clicked, this, &ConnectedFoldersCard::connectRequested);
    refresh();
}

QWidget* ConnectedFoldersCard::makeRow(const ConnectedFolder& folder)
{
    auto* card = new QMCard(QMSpacing::s12, QMRadius::card - 1, this);
    card->setObjectName(QStringLiteral("kbFolderRow/") + folder.id.toString(QUuid::WithoutBraces));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    card->contentLayout()->addLayout(row);
    row->addWidget(new QMSymbolView(QStringLiteral("folder"), 16, QMColor::Token::accent, card), 0,
                   Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QMText(QString(), card);
    name->setObjectName(QStringLiteral("kbFolderName"));
    name->setFont(QMFont::system(13));
    texts->addWidget(name);
    auto* count = new ElidedLine(QString(), card);
    count->setObjectName(QStringLiteral("kbFolderCount"));
    texts->addWidget(count);
    row->addLayout(texts, 1);
    const QString path = folder.path;
    const QUuid id = folder.id;
    auto* reveal = new IconButton(QStringLiteral("magnifyingglass"),
                                  QString::fromUtf8(L::showInFileManagerHelp),
                                  QMColor::Token::textMuted, card);
    connect(reveal, &QToolButton::clicked, this, [this, path] { Q_EMIT revealRequested(path); });
    row->addWidget(reveal, 0, Qt::AlignVCenter);
    auto* unlink = new IconButton(QStringLiteral("xmark.circle"),
                                  QString::fromUtf8(L::disconnectText), QMColor::Token::live, card);
    connect(unlink, &QToolButton::clicked, this, [this, id] { Q_EMIT disconnectRequested(id); });
    row->addWidget(unlink, 0, Qt::AlignVCenter);
    return card;
}

void ConnectedFoldersCard::refresh()
{
    const QList<ConnectedFolder>& folders = model_.documentLibrary().connectedFolders();
    QSet<QUuid> present;
    for (int i = 0; i < folders.size(); ++i) {
        const ConnectedFolder& folder = folders[i];
        present.insert(folder.id);
        QWidget* row = rows_.value(folder.id);
        if (!row) {
            row = makeRow(folder);
            rows_.insert(folder.id, row);
        }
        if (rowsLayout_->indexOf(row) != i) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(i, row);
        }
        row->findChild<QMText*>(QStringLiteral("kbFolderName"))
            ->setText(L::folderDisplayName(folder.path));
        static_cast<ElidedLine*>(row->findChild<QWidget*>(QStringLiteral("kbFolderCount")))
            ->setText(L::folderCountLine(folder.files.size(), folder.path));
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = rows_.erase(it);
    }
    const auto note = L::iCloudNote(model_.documentLibrary().folderFilesDownloading());
    iCloudNote_->setVisible(note.has_value());
    iCloudNote_->setText(note.value_or(QString()));
}

} // namespace quillmere
