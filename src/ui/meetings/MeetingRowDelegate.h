#pragma once

#include "ui/design/MeetingBadge.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace quillmere {

// Paints one meeting row as a card: title over its meta line at the left, the status badge at
// the right, and a live-coloured edge while the meeting is being recorded. Rows are painted, not
// built from widgets, so a list of thousands costs what the visible rows cost.
class MeetingRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MeetingRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Height of a card, and the gap under every card.
    static int cardHeight();
    static constexpr int rowGap = 8;

private:
    QPixmap badgePixmap(MeetingBadge kind, const QWidget* view, qreal devicePixelRatio) const;

    mutable QHash<QString, QPixmap> badges_;
};

} // namespace quillmere
