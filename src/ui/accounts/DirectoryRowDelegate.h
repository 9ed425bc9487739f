#pragma once

#include <QStyledItemDelegate>

namespace quillmere {

// Paints one account or person row as a card: the name over its detail line, the date of the
// latest call and a chevron at the right.
class DirectoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Height of a card, and the gap under every card.
    static int cardHeight();
    static constexpr int rowGap = 8;
};

} // namespace quillmere
