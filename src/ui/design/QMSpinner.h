/*
 * Declares a fixed-size widget that paints an arc at an angle supplied by an animation.
 */
#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

class QVariantAnimation;

namespace quillmere {

// Indeterminate progress: a turning arc. It turns only while it is shown.
class QMSpinner : public QWidget
{
    Q_OBJECT
public:
    // The diameters are 10, 16 and 32 device-independent pixels, as diameter() maps them.
    enum class Size { mini, small, regular };

    explicit QMSpinner(Size size = Size::regular, QWidget* parent = nullptr);

    void setColorToken(QMColor::Token token);
    QMColor::Token colorToken() const { return token_; }
    bool isSpinning() const;
    static int diameter(Size size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size size_;
    QMColor::Token token_ = QMColor::Token::textSecondary;
    // A child of this widget, which deletes it.
    QVariantAnimation* turn_;
    // Degrees clockwise from twelve o'clock, from 0 to 360, written by turn_ on each tick.
    qreal angle_ = 0;
};

} // namespace quillmere
