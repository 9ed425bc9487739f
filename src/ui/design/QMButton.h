#pragma once

#include "ui/design/QMButtonLook.h"

#include <QPushButton>

class QGraphicsDropShadowEffect;

namespace quillmere {

// A push button in one of the looks. It paints its own pressed and disabled states; there is
// no hover effect. The title follows QPushButton's rules ("&&" shows one ampersand).
class QMButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QMButton(QMButtonKind kind, const QString& text = {}, QWidget* parent = nullptr);

    QMButtonKind kind() const { return kind_; }
    // As wide as the layout offers, title centred; otherwise the title's own width.
    void setFullWidth(bool fullWidth);
    bool fullWidth() const { return fullWidth_; }
    // The outline look's title colour.
    void setTint(QMColor::Token tint);
    QMColor::Token tint() const { return tint_; }

    QMButtonLook look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QMButtonKind kind_;
    bool fullWidth_ = false;
    QMColor::Token tint_ = QMColor::Token::text;
    QGraphicsDropShadowEffect* shadow_ = nullptr;
};

} // namespace quillmere
