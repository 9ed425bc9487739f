#include "ui/meetings/Divider.h"

#include "ui/design/QMTheme.h"

namespace quillmere {

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setAutoFillBackground(true);
    restyle();
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, &Divider::restyle);
}

void Divider::restyle()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QMTheme::color(this, QMColor::Token::border));
    setPalette(palette);
}

} // namespace quillmere
