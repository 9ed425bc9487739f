#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quillmere {

// The card frame: content padded on all edges on the surface colour, a one-pixel border lying
// wholly inside a rounded rectangle, and content clipped to that shape. No shadow, no hover.
class QMCard : public QWidget
{
    Q_OBJECT
public:
    explicit QMCard(int padding, int radius, QWidget* parent = nullptr);
    QMCard(QWidget* content, int padding, int radius, QWidget* parent = nullptr);

    // Content goes here; its margins are the padding.
    QVBoxLayout* contentLayout() const { return layout_; }
    int padding() const { return padding_; }
    int radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class Frame;
    QVBoxLayout* layout_ = nullptr;
    Frame* frame_ = nullptr;
    int padding_;
    int radius_;
};

} // namespace quillmere
