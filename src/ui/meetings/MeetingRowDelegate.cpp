#include "ui/meetings/MeetingRowDelegate.h"

#include "ui/design/QMBadge.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/MeetingListModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

namespace {

constexpr int padding = QMSpacing::s12;
constexpr int titleMetaGap = 2;
constexpr int badgeGap = QMSpacing::s12;

QFont titleFont()
{
    return QMFont::system(13.5, QFont::Medium);
}

QFont metaFont()
{
    return QMFont::font(QMFont::Token::mono);
}

} // namespace

MeetingRowDelegate::MeetingRowDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { badges_.clear(); });
}

int MeetingRowDelegate::cardHeight()
{
    return 2 * padding + QFontMetrics(titleFont()).height() + titleMetaGap +
           QFontMetrics(metaFont()).height();
}

QSize MeetingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), cardHeight() + rowGap};
}

QPixmap MeetingRowDelegate::badgePixmap(MeetingBadge kind, const QWidget* view,
                                        qreal devicePixelRatio) const
{
    const Appearance appearance = QMTheme::appearanceOf(view);
    const QString key =
        QStringLiteral("%1/%2/%3").arg(int(kind)).arg(int(appearance)).arg(devicePixelRatio);
    if (const auto found = badges_.constFind(key); found != badges_.cend())
        return *found;
    // The badge widget draws itself once per look; rows reuse the picture.
    QMBadge badge(kind);
    badge.setProperty("qmAppearance", appearance == Appearance::dark ? QStringLiteral("dark")
                                                                     : QStringLiteral("light"));
    badge.resize(badge.sizeHint());
    QPixmap pixmap(badge.size() * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    badge.render(&pixmap, {}, {}, QWidget::DrawChildren);
    badges_.insert(key, pixmap);
    return pixmap;
}

void MeetingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QWidget* view = option.widget;
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -rowGap);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), QMRadius::card - 0.5,
                         QMRadius::card - 0.5);
    painter->fillPath(shape, QMTheme::color(view, QMColor::Token::surface));
    const bool live = index.data(MeetingListModel::LiveBorderRole).toBool();
    painter->setPen(
        QPen(QMTheme::color(view, live ? QMColor::Token::live : QMColor::Token::border), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);

    const auto kind = MeetingBadge(index.data(MeetingListModel::BadgeRole).toInt());
    const QPixmap badge = badgePixmap(kind, view, painter->device()->devicePixelRatioF());
    const QSizeF badgeSize = badge.deviceIndependentSize();
    const QPointF badgeAt(card.right() - padding - badgeSize.width(),
                          card.center().y() - badgeSize.height() / 2.0);
    painter->drawPixmap(badgeAt, badge);

    const qreal textWidth = std::max(0.0, badgeAt.x() - badgeGap - (card.left() + padding));
    const QFont title = titleFont();
    const QFont meta = metaFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics metaMetrics(meta);
    qreal y = card.top() + padding;
    painter->setFont(title);
    painter->setPen(QMTheme::color(view, QMColor::Token::text));
    painter->drawText(QRectF(card.left() + padding, y, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                              Qt::ElideRight, int(textWidth)));
    y += titleMetrics.height() + titleMetaGap;
    painter->setFont(meta);
    painter->setPen(QMTheme::color(view, QMColor::Token::textMuted));
    painter->drawText(
        QRectF(card.left() + padding, y, textWidth, metaMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metaMetrics.elidedText(index.data(MeetingListModel::MetaRole).toString().simplified(),
                               Qt::ElideRight, int(textWidth)));
    painter->restore();
}

} // namespace quillmere
