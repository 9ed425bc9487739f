#include "ui/design/QMStyle.h"

#include "ui/design/QMTheme.h"

#include <QStyleFactory>
#include <QStyleOption>

#include <memory>
#include <type_traits>

namespace quillmere {

namespace {

// A copy of `option` as its own kind, with another window colour; nothing for a kind not listed.
template <typename Option>
std::unique_ptr<QStyleOption> withWindow(const QStyleOption* option, const QColor& window)
{
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed ||
        (std::is_same_v<Option, QStyleOption> && option->type != QStyleOption::SO_Default))
        return nullptr;
    auto own = std::make_unique<Option>(*typed);
    own->palette.setColor(QPalette::Window, window);
    return own;
}

} // namespace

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
        std::unique_ptr<QStyleOption> own = withWindow<QStyleOptionButton>(option, window);
        if (!own)
            own = withWindow<QStyleOptionViewItem>(option, window);
        if (!own)
            own = withWindow<QStyleOption>(option, window);
        if (own) {
            QProxyStyle::drawPrimitive(element, own.get(), painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace quillmere
