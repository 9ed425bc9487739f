/*
 * Makes a list as tall as its row count times the caller's row pitch, and passes Enter on the
 * current row to a callback.
 */
#include "ui/design/QMFullHeightListView.h"

#include <QKeyEvent>

namespace quillmere {

QMFullHeightListView::QMFullHeightListView(std::function<int()> rowPitch, QWidget* parent)
    : QListView(parent), rowPitch_(std::move(rowPitch))
{}

QSize QMFullHeightListView::sizeHint() const
{
    // A list without a model counts as empty and gets height 0; three rows at a pitch of 40 give
    // 120.
    const int rows = model() ? model()->rowCount() : 0;
    return {QListView::sizeHint().width(), rows == 0 ? 0 : rows * rowPitch_()};
}

void QMFullHeightListView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentIndex().isValid() && onEnter_) {
        onEnter_(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace quillmere
