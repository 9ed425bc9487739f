#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

namespace quillmere {

// A bundled symbol whose name and colour change with the state it shows. The current ones are
// also its "qmSymbol" and "qmColor" properties.
class SymbolSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit SymbolSwitch(int size, QWidget* parent = nullptr);

    void setSymbol(const QString& name, QMColor::Token color);
    QString symbol() const { return name_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    QString name_;
    QMColor::Token color_ = QMColor::Token::textSecondary;
};

} // namespace quillmere
