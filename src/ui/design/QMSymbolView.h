#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

namespace quillmere {

// One bundled symbol in a colour token, as a fixed-size square. The symbol and colour may change
// with the state it shows; the current ones are also its "qmSymbol" and "qmColor" properties.
class QMSymbolView : public QWidget
{
    Q_OBJECT
public:
    QMSymbolView(const QString& name, int size, QMColor::Token color, QWidget* parent = nullptr);

    // Empty shows nothing.
    void setSymbol(const QString& name, QMColor::Token color);
    QString name() const { return name_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int size_;
    QMColor::Token color_;
};

} // namespace quillmere
