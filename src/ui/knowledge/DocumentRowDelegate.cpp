#include "ui/knowledge/DocumentRowDelegate.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"
#include "ui/knowledge/DocumentListModel.h"
#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace quillmere {

namespace {

constexpr int padding = QMSpacing::s12;
constexpr int buttonSide = 20;
constexpr int buttonGap = 4;
constexpr int symbolSize = 12;

QFont nameFont()
{
    return QMFont::system(13);
}

QFont smallFont()
{
    return QMFont::system(11);
}

QRect cardRect(const QRect& row)
{
    return row.adjusted(0, 0, 0, -DocumentRowDelegate::rowGap);
}

bool inFolder(const QModelIndex& index)
{
    return index.data(DocumentListModel::FolderRole).isValid();
}

} // namespace

DocumentRowDelegate::DocumentRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QList<DocumentRowDelegate::Action> DocumentRowDelegate::actions(bool inFolder)
{
    if (inFolder)
        return {Action::viewContents, Action::reveal};
    return {Action::rename, Action::viewContents, Action::download, Action::remove};
}

QString DocumentRowDelegate::symbol(Action action)
{
    switch (action) {
    case Action::rename:
        return QStringLiteral("pencil");
    case Action::viewContents:
        return QStringLiteral("doc.text.magnifyingglass");
    case Action::reveal:
        return QStringLiteral("magnifyingglass");
    case Action::download:
        return QStringLiteral("square.and.arrow.down");
    case Action::remove:
        return QStringLiteral("trash");
    }
    return {};
}

QString DocumentRowDelegate::help(Action action)
{
    namespace L = KnowledgeBaseLogic;
    switch (action) {
    case Action::rename:
        return QString::fromUtf8(L::renameHelp);
    case Action::viewContents:
        return QString::fromUtf8(L::viewContentsHelp);
    case Action::reveal:
        return QString::fromUtf8(L::showInFileManagerHelp);
    case Action::download:
        return QString::fromUtf8(L::downloadHelp);
    case Action::remove:
        return QString::fromUtf8(L::deleteText);
    }
    return {};
}

QMColor::Token DocumentRowDelegate::tint(Action action)
{
    return action == Action::remove ? QMColor::Token::live : QMColor::Token::textMuted;
}

QRect DocumentRowDelegate::actionRect(const QRect& row, bool inFolder, Action action)
{
    const QList<Action> shown = actions(inFolder);
    const qsizetype position = shown.indexOf(action);
    if (position < 0)
        return {};
    const QRect card = cardRect(row);
    const int count = int(shown.size());
    const int left = card.right() - padding + 1 - count * buttonSide - (count - 1) * buttonGap +
                     int(position) * (buttonSide + buttonGap);
    return {left, card.center().y() - buttonSide / 2 + 1, buttonSide, buttonSide};
}

int DocumentRowDelegate::cardHeight()
{
    const int lines = QFontMetrics(nameFont()).height() + 2 + QFontMetrics(smallFont()).height();
    return padding * 2 + std::max(lines, buttonSide);
}

QSize DocumentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), cardHeight() + rowGap};
}

void DocumentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QWidget* view = option.widget;
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = QMRadius::card - 1;
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter->fillPath(shape, QMTheme::color(view, QMColor::Token::surface));
    painter->setPen(QPen(QMTheme::color(view, QMColor::Token::border), 1));
    painter->drawPath(shape);

    const bool folder = inFolder(index);
    const QList<Action> shown = actions(folder);
    const QRect first = actionRect(option.rect, folder, shown.first());
    int textRight = first.left() - buttonGap;
    if (folder) {
        const QString words =
            QStringLiteral("in ") + index.data(DocumentListModel::FolderRole).toString();
        const QFontMetrics metrics(smallFont());
        const int wordsWidth = std::min(metrics.horizontalAdvance(words) + 2, card.width() / 3);
        const QRect wordsRect(textRight - wordsWidth, card.top(), wordsWidth, card.height());
        painter->setFont(smallFont());
        painter->setPen(QMTheme::color(view, QMColor::Token::textMuted));
        painter->drawText(wordsRect, Qt::AlignVCenter | Qt::AlignRight,
                          metrics.elidedText(words, Qt::ElideRight, wordsWidth));
        textRight = wordsRect.left() - 10;
    }
    for (Action action : shown) {
        const QRect box = actionRect(option.rect, folder, action);
        const QRectF symbolBox(box.center().x() - symbolSize / 2.0 + 0.5,
                               box.center().y() - symbolSize / 2.0 + 0.5, symbolSize, symbolSize);
        QMSymbol::paint(*painter, symbol(action), symbolBox, QMTheme::color(view, tint(action)));
    }

    const int left = card.left() + padding;
    const int width = std::max(0, textRight - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics smallMetrics(smallFont());
    const int top =
        card.top() + (card.height() - nameMetrics.height() - 2 - smallMetrics.height()) / 2;
    painter->setFont(nameFont());
    painter->setPen(QMTheme::color(view, QMColor::Token::text));
    painter->drawText(QRect(left, top, width, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    painter->setFont(smallFont());
    painter->setPen(QMTheme::color(view, QMColor::Token::textMuted));
    painter->drawText(QRect(left, top + nameMetrics.height() + 2, width, smallMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(index.data(DocumentListModel::WhenRole).toString(),
                                              Qt::ElideRight, width));
    painter->restore();
}

bool DocumentRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool folder = inFolder(index);
    for (Action action : actions(folder)) {
        const QRect box = actionRect(option.rect, folder, action);
        if (box.contains(mouse->position().toPoint())) {
            Q_EMIT actionTriggered(index.data(DocumentListModel::IdRole).toUuid(), action, box);
            return true;
        }
    }
    // The row itself does nothing.
    return true;
}

bool DocumentRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const bool folder = inFolder(index);
    for (Action action : actions(folder)) {
        if (actionRect(option.rect, folder, action).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), help(action), view->viewport());
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace quillmere
