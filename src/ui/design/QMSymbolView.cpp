/*
 * Shows one symbol in a fixed square and looks its colour up while painting, so a theme change
 * needs only a repaint.
 */
#include "ui/design/QMSymbolView.h"

#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QPainter>

namespace quillmere {

QMSymbolView::QMSymbolView(const QString& name, int size, QMColor::Token color, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(color)
{
    setFixedSize(size, size);
    setProperty("qmSymbol", name);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void QMSymbolView::setSymbol(const QString& name, QMColor::Token color)
{
    // Past this check the fields and the properties change together, which keeps them in step.
    if (name == name_ && color == color_)
        return;
    name_ = name;
    color_ = color;
    setProperty("qmSymbol", name);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    update();
}

void QMSymbolView::paintEvent(QPaintEvent*)
{
    // The widget keeps its fixed size, so an empty name leaves a blank square and its neighbours
    // do not move.
    if (name_.isEmpty())
        return;
    QPainter p(this);
    QMSymbol::paint(p, name_, rect(), QMTheme::color(this, color_));
}

} // namespace quillmere
