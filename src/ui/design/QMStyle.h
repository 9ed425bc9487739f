#pragma once

#include <QProxyStyle>

namespace quillmere {

// Fusion, as every window is drawn, with one change: Fusion outlines check boxes and radio
// buttons in a shade darker than the window, which vanishes on the dark look's window. Their
// outlines take the neutral fill token instead, lighter than a dark window and darker than a
// light one.
class QMStyle : public QProxyStyle
{
    Q_OBJECT
public:
    QMStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace quillmere
