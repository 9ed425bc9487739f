#include "ui/knowledge/IconButton.h"

#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

namespace quillmere {

IconButton::IconButton(const QString& symbol, const QString& help, QMColor::Token tint,
                       QWidget* parent, qreal size)
    : QToolButton(parent), symbol_(symbol), tint_(tint), size_(size)
{
    setToolTip(help);
    setAccessibleName(help);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(int(size), int(size)));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 3px; }"));
    setProperty("qmSymbol", symbol);
    setProperty("qmColor", QString::fromUtf8(QMColor::name(tint)));
    repaintSymbol();
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, &IconButton::repaintSymbol);
}

void IconButton::repaintSymbol()
{
    setIcon(
        QIcon(QMSymbol::pixmap(symbol_, size_, QMTheme::color(this, tint_), devicePixelRatioF())));
}

} // namespace quillmere
