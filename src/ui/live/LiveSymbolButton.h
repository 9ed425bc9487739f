#pragma once

#include "ui/design/QMColor.h"

#include <QAbstractButton>

namespace quillmere {

// A control that is only a symbol in a colour token, with no bezel: the card's remove control
// and the ask row's send button. The symbol name is also the "qmSymbol" property.
class LiveSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    LiveSymbolButton(const QString& symbol, int size, QMColor::Token color,
                     QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setColorToken(QMColor::Token color);
    QMColor::Token colorToken() const { return color_; }

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    QMColor::Token color_;
};

} // namespace quillmere
