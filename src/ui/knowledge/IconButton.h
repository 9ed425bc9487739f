#pragma once

#include "ui/design/QMColor.h"

#include <QToolButton>

namespace quillmere {

// A plain button showing one symbol in a colour token at 12 px, with its help text as tooltip
// and accessible name, shown as given. The symbol and token are also its "qmSymbol" and
// "qmColor" properties.
class IconButton : public QToolButton
{
    Q_OBJECT
public:
    IconButton(const QString& symbol, const QString& help, QMColor::Token tint,
               QWidget* parent = nullptr, qreal size = 12);

private:
    void repaintSymbol();

    QString symbol_;
    QMColor::Token tint_;
    qreal size_;
};

} // namespace quillmere
