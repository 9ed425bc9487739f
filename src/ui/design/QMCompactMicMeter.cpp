/*
 * Shows a microphone level on one line with a dot, a fixed text and a bar. The bar holds the
 * level: setLevel() passes a new value to it and to the accessibility value, and level() reads it
 * back from the bar, so the widget keeps no copy that could drift.
 */
#include "ui/design/QMCompactMicMeter.h"

#include "ui/design/LiveViewsLogic.h"
#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMMeterBar.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmere {

namespace {

class Dot : public QWidget
{
public:
    Dot()
    {
        setFixedSize(6, 6);
        setProperty("qmColor", QStringLiteral("success"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QMTheme::color(this, QMColor::Token::success));
        p.drawEllipse(rect());
    }
};

} // namespace

QMCompactMicMeter::QMCompactMicMeter(float level, QWidget* parent)
    : QWidget(parent), bar_(new QMMeterBar(4, 60, 3))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* dot = new Dot;
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto* text = new QMText(tr("Hearing you"));
    text->setFont(QMFont::font(QMFont::Token::caption));
    text->setColorToken(QMColor::Token::textMuted);
    row->addWidget(text, 0, Qt::AlignVCenter);
    bar_->setObjectName(QStringLiteral("micMeter.bar"));
    row->addWidget(bar_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The dot looks up its colour while painting, so a repaint is enough. Using it as the context
    // object ends the connection when it is destroyed.
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, dot, [dot] { dot->update(); });
    // Comes before the first setLevel(), so that an accessible interface created in answer to its
    // value event already finds the role.
    QMAccessibility::makeElement(this, QAccessible::Indicator, tr("Microphone level"), true);
    setLevel(level);
}

void QMCompactMicMeter::setLevel(float level)
{
    bar_->setLevel(level);
    QMAccessibility::setValue(this, LiveViewsLogic::micLevelValue(level));
}

float QMCompactMicMeter::level() const
{
    return bar_->level();
}

} // namespace quillmere
