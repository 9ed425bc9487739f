#include "ui/live/LiveMicStatus.h"

#include "ui/design/LiveStyle.h"
#include "ui/design/QMCompactMicMeter.h"
#include "ui/design/QMLiveMicMeter.h"
#include "ui/design/QMText.h"
#include "ui/live/LivePanelLogic.h"

#include <QVBoxLayout>

namespace quillmere {

LiveMicStatus::LiveMicStatus(QWidget* parent)
    : QWidget(parent), liveMeter_(new QMLiveMicMeter(0, this)),
      compactMeter_(new QMCompactMicMeter(0, this)),
      warning_(LiveStyle::text(QString::fromUtf8(LivePanelLogic::Text::silenceWarning), 11,
                               QMColor::Token::live))
{
    liveMeter_->setObjectName(QStringLiteral("micStatus.liveMeter"));
    compactMeter_->setObjectName(QStringLiteral("micStatus.compactMeter"));
    warning_->setObjectName(QStringLiteral("micStatus.silenceWarning"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(liveMeter_);
    column->addWidget(compactMeter_, 0, Qt::AlignLeft);
    column->addWidget(warning_);
    compactMeter_->hide();
    warning_->hide();
}

void LiveMicStatus::setLevel(float level)
{
    // Only the meter on show moves; the other catches up when it is shown.
    if (confirmed_)
        compactMeter_->setLevel(level);
    else
        liveMeter_->setLevel(level);
}

void LiveMicStatus::setConfirmed(bool confirmed)
{
    if (confirmed_ == confirmed)
        return;
    confirmed_ = confirmed;
    const float level = confirmed ? liveMeter_->level() : compactMeter_->level();
    (confirmed ? static_cast<QWidget*>(liveMeter_) : compactMeter_)->hide();
    if (confirmed) {
        compactMeter_->setLevel(level);
        compactMeter_->show();
    } else {
        liveMeter_->setLevel(level);
        liveMeter_->show();
    }
}

void LiveMicStatus::setSendingSilence(bool silence)
{
    warning_->setVisible(silence);
}

} // namespace quillmere
