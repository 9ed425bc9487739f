#include "ui/accounts/DirectoryRowDelegate.h"

#include "ui/accounts/DirectoryListModel.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillmere {

namespace {

constexpr int padding = QMSpacing::s12;
constexpr int titleDetailGap = 3;
constexpr int chevronSize = 11;

QFont titleFont()
{
    return QMFont::system(13, QFont::Medium);
}

QFont detailFont()
{
    return QMFont::font(QMFont::Token::caption);
}

QFont trailingFont()
{
    return QMFont::font(QMFont::Token::mono);
}

} // namespace

int DirectoryRowDelegate::cardHeight()
{
    return 2 * padding + QFontMetrics(titleFont()).height() + titleDetailGap +
           QFontMetrics(detailFont()).height();
}

QSize DirectoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), cardHeight() + rowGap};
}

void DirectoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const QWidget* view = option.widget;
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -rowGap);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const qreal radius = QMRadius::card - 1;
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter->fillPath(shape, QMTheme::color(view, QMColor::Token::surface));
    painter->setPen(QPen(QMTheme::color(view, QMColor::Token::border), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(QMTheme::color(view, QMColor::Token::accent), 2));
        painter->drawPath(shape);
    }

    const QColor muted = QMTheme::color(view, QMColor::Token::textMuted);
    qreal right = card.right() - padding;
    const QRectF chevron(right - chevronSize, card.center().y() - chevronSize / 2.0, chevronSize,
                         chevronSize);
    QMSymbol::paint(*painter, QStringLiteral("chevron.right"), chevron, muted);
    right = chevron.left() - QMSpacing::s12;

    const QString trailing = index.data(DirectoryListModel::TrailingRole).toString();
    if (!trailing.isEmpty()) {
        const QFont font = trailingFont();
        const QFontMetrics metrics(font);
        const qreal width = metrics.horizontalAdvance(trailing);
        painter->setFont(font);
        painter->setPen(muted);
        painter->drawText(QRectF(right - width, card.top(), width, card.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, trailing);
        right -= width + QMSpacing::s12;
    }

    const qreal left = card.left() + padding;
    const int textWidth = int(std::max(0.0, right - left));
    const QFont title = titleFont();
    const QFont detail = detailFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics detailMetrics(detail);
    qreal y = card.top() + padding;
    painter->setFont(title);
    painter->setPen(QMTheme::color(view, QMColor::Token::text));
    painter->drawText(
        QRectF(left, y, textWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += titleMetrics.height() + titleDetailGap;
    painter->setFont(detail);
    painter->setPen(QMTheme::color(view, QMColor::Token::textSecondary));
    painter->drawText(
        QRectF(left, y, textWidth, detailMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        detailMetrics.elidedText(index.data(DirectoryListModel::DetailRole).toString().simplified(),
                                 Qt::ElideRight, textWidth));
    painter->restore();
}

} // namespace quillmere
