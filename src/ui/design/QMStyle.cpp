#include "ui/design/QMStyle.h"

#include "ui/design/QMTheme.h"

#include <QStyleFactory>
#include <QStyleOption>

namespace quillmere {

QMStyle::QMStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void QMStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    if (option && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton)) {
        // Fusion strokes these outlines in the palette's window colour darkened by 140 % and
        // lightened again by 110 % for a check box, darkened by 150 % for a radio button: from
        // a window that much lighter than the wanted outline, it strokes that outline.
        const QColor outline = QMTheme::color(widget, QMColor::Token::neutralFill);
        const QColor window = element == PE_IndicatorCheckBox ? outline.darker(110).lighter(140)
                                                              : outline.lighter(150);
        // A copy of the option as its own kind (style options have no virtual destructor, so
        // they are copied by value, never through a base pointer).
        const auto drawWithWindow = [&](auto own) {
            own.palette.setColor(QPalette::Window, window);
            QProxyStyle::drawPrimitive(element, &own, painter, widget);
        };
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            return drawWithWindow(*button);
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            return drawWithWindow(*item);
        if (option->type == QStyleOption::SO_Default)
            return drawWithWindow(*option);
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace quillmere
