#pragma once

#include <QListView>

#include <functional>

namespace quillmere {

// A list whose rows grow with the user's history or library: as tall as all its rows, so the
// screen's own scroll area does the scrolling. Every row takes `rowPitch()` pixels, gap included.
class QMFullHeightListView : public QListView
{
public:
    explicit QMFullHeightListView(std::function<int()> rowPitch, QWidget* parent = nullptr);

    // Enter or Return on the focused row runs `action` with its row, as a click would.
    void setEnterAction(std::function<void(int row)> action) { onEnter_ = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<int()> rowPitch_;
    std::function<void(int row)> onEnter_;
};

} // namespace quillmere
