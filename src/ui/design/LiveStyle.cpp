#include "ui/design/LiveStyle.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QWidget>

namespace quillmere::LiveStyle {

QMText* text(const QString& words, qreal pixels, QMColor::Token color, bool wrap,
             std::optional<QFont::Weight> weight)
{
    auto* label = new QMText(words);
    label->setFont(QMFont::system(pixels, weight));
    label->setColorToken(color);
    label->setWordWrap(wrap);
    if (wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    label->setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    return label;
}

void followAppearance(QWidget* widget, std::function<void()> apply)
{
    apply();
    QObject::connect(&QMTheme::instance(), &QMTheme::appearanceChanged, widget,
                     [apply = std::move(apply)] { apply(); });
}

void applyTextColor(QWidget* widget, QMColor::Token color)
{
    widget->setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    QPalette palette = widget->palette();
    const QColor value = QMTheme::color(widget, color);
    palette.setColor(QPalette::WindowText, value);
    palette.setColor(QPalette::ButtonText, value);
    palette.setColor(QPalette::Text, value);
    widget->setPalette(palette);
}

void setTextColor(QWidget* widget, QMColor::Token color)
{
    followAppearance(widget, [widget, color] { applyTextColor(widget, color); });
}

} // namespace quillmere::LiveStyle
