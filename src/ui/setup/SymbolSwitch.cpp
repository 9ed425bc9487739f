#include "ui/setup/SymbolSwitch.h"

#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QPainter>

namespace quillmere {

SymbolSwitch::SymbolSwitch(int size, QWidget* parent) : QWidget(parent), size_(size)
{
    setFixedSize(size, size);
}

void SymbolSwitch::setSymbol(const QString& name, QMColor::Token color)
{
    if (name == name_ && color == color_)
        return;
    name_ = name;
    color_ = color;
    setProperty("qmSymbol", name);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    update();
}

void SymbolSwitch::paintEvent(QPaintEvent*)
{
    if (name_.isEmpty())
        return;
    QPainter painter(this);
    QMSymbol::paint(painter, name_, QRectF(rect()), QMTheme::color(this, color_));
}

} // namespace quillmere
