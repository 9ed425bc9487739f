/*
 * Stacks a caption over a level bar and sends each level two ways: to the bar for drawing and to
 * the accessibility layer as a value.
 */
#include "ui/design/QMLiveMicMeter.h"

#include "ui/design/LiveViewsLogic.h"
#include "ui/design/QMAccessibility.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMMeterBar.h"

#include <QVBoxLayout>

namespace quillmere {

QMLiveMicMeter::QMLiveMicMeter(float level, QWidget* parent)
    : QWidget(parent), bar_(new QMMeterBar(8, 0, 4))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QMLabel(tr("Hearing you")), 0, Qt::AlignLeft);
    bar_->setObjectName(QStringLiteral("micMeter.bar"));
    // The bar was built without a parent; adding it to this widget's layout makes it a child,
    // deleted with the widget.
    column->addWidget(bar_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QMAccessibility::makeElement(this, QAccessible::Indicator, tr("Microphone level"), true);
    setLevel(level);
}

void QMLiveMicMeter::setLevel(float level)
{
    bar_->setLevel(level);
    QMAccessibility::setValue(this, LiveViewsLogic::micLevelValue(level));
}

float QMLiveMicMeter::level() const
{
    // This is the last level set, not the one the bar shows part way through a glide.
    return bar_->level();
}

} // namespace quillmere
