#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

namespace quillmere {

// One bundled symbol in a colour token, as a fixed-size square.
class QMSymbolView : public QWidget
{
    Q_OBJECT
public:
    QMSymbolView(const QString& name, int size, QMColor::Token color, QWidget* parent = nullptr);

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
