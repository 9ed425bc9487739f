#pragma once

#include <QList>
#include <QWidget>

namespace quillmere {

// Lays its visible items out in as many columns of at least `minimumColumnWidth` as fit, row by
// row; items hidden by their owner leave no gap.
class AdaptiveGrid : public QWidget
{
    Q_OBJECT
public:
    AdaptiveGrid(int minimumColumnWidth, int columnSpacing, int rowSpacing,
                 QWidget* parent = nullptr);

    void addItem(QWidget* item);
    // Lays the items out again (after one was shown or hidden).
    void relayout();
    int columns() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> visibleItems() const;
    int rowHeight() const;

    int minimumColumnWidth_;
    int columnSpacing_;
    int rowSpacing_;
    QList<QWidget*> items_;
};

} // namespace quillmere
