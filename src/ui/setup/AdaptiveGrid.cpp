#include "ui/setup/AdaptiveGrid.h"

#include "ui/setup/CallLanguagesLogic.h"

#include <algorithm>

namespace quillmere {

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int columnSpacing, int rowSpacing,
                           QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), columnSpacing_(columnSpacing),
      rowSpacing_(rowSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::addItem(QWidget* item)
{
    item->setParent(this);
    items_.append(item);
    relayout();
}

QList<QWidget*> AdaptiveGrid::visibleItems() const
{
    QList<QWidget*> shown;
    for (QWidget* item : items_)
        if (!item->isHidden())
            shown.append(item);
    return shown;
}

int AdaptiveGrid::rowHeight() const
{
    int height = 0;
    for (QWidget* item : items_)
        height = std::max(height, item->sizeHint().height());
    return height;
}

int AdaptiveGrid::columns() const
{
    return CallLanguagesLogic::gridColumns(width(), minimumColumnWidth_, columnSpacing_);
}

int AdaptiveGrid::heightForWidth(int width) const
{
    const int count = int(visibleItems().size());
    if (count == 0)
        return 0;
    const int columns = CallLanguagesLogic::gridColumns(width, minimumColumnWidth_, columnSpacing_);
    const int rows = (count + columns - 1) / columns;
    return rows * rowHeight() + (rows - 1) * rowSpacing_;
}

QSize AdaptiveGrid::sizeHint() const
{
    const int width = 3 * minimumColumnWidth_ + 2 * columnSpacing_;
    return {width, heightForWidth(width)};
}

QSize AdaptiveGrid::minimumSizeHint() const
{
    return {minimumColumnWidth_, heightForWidth(minimumColumnWidth_)};
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AdaptiveGrid::relayout()
{
    const int columns = this->columns();
    const int columnWidth = (width() - (columns - 1) * columnSpacing_) / columns;
    const int height = rowHeight();
    const QList<QWidget*> shown = visibleItems();
    for (int i = 0; i < shown.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        shown[i]->setGeometry(column * (columnWidth + columnSpacing_), row * (height + rowSpacing_),
                              columnWidth, height);
    }
    updateGeometry();
}

} // namespace quillmere
