#include "ui/live/LiveAudioDevices.h"

#include "app/AppModel.h"
#include "app/AudioDevices.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMLabel.h"
#include "ui/live/DevicePicker.h"
#include "ui/live/LiveMicStatus.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quillmere {

using namespace LivePanelLogic;

LiveAudioDevices::LiveAudioDevices(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      header_(new QMDisclosureButton(new QMLabel(QString::fromUtf8(Text::audioDevices)), 9,
                                     QMColor::Token::textMuted, this)),
      openContent_(new QWidget(this)),
      micPicker_(new DevicePicker(QString::fromUtf8(Text::microphone), openContent_)),
      outputPicker_(new DevicePicker(QString::fromUtf8(Text::audioOutput), openContent_)),
      status_(new LiveMicStatus(this)), column_(new QVBoxLayout(this)),
      fold_(new QVariantAnimation(this))
{
    header_->setObjectName(QStringLiteral("devices.header"));
    status_->setObjectName(QStringLiteral("devices.micStatus"));
    header_->setAccessibleNames(QString::fromUtf8(Text::hideAudioDevices),
                                QString::fromUtf8(Text::showAudioDevices));
    micPicker_->setObjectName(QStringLiteral("devices.micPicker.live"));
    outputPicker_->setObjectName(QStringLiteral("devices.outputPicker"));

    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    column_->addWidget(header_);
    auto* open = new QVBoxLayout(openContent_);
    open->setContentsMargins(0, 0, 0, 0);
    open->setSpacing(4);
    open->addWidget(micPicker_);
    open->addWidget(outputPicker_);
    column_->addWidget(openContent_);
    openContent_->hide();
    placeStatus(column_);
    fold_->setDuration(150);
    fold_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fold_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { openContent_->setMaximumHeight(value.toInt()); });
    connect(fold_, &QVariantAnimation::finished, this, [this] {
        openContent_->setMaximumHeight(QWIDGETSIZE_MAX);
        openContent_->setVisible(shownOpen_);
    });

    connect(header_, &QAbstractButton::clicked, this, [this] {
        showAudioDevices_ = !showAudioDevices_;
        refresh();
    });
    connect(micPicker_, &DevicePicker::chosen, &model_.audioDevices(),
            &AudioDevices::setSelectedInputDeviceUID);
    connect(outputPicker_, &DevicePicker::chosen, &model_.audioDevices(),
            &AudioDevices::setSelectedOutputDeviceUID);
    connect(&model_.audioDevices(), &AudioDevices::selectedInputDeviceUIDChanged, this,
            &LiveAudioDevices::onInputSelectionChanged);
    connect(&model_.audioDevices(), &AudioDevices::selectedOutputDeviceUIDChanged, this,
            &LiveAudioDevices::onOutputSelectionChanged);
    // Levels arrive about ten times a second: they move the meter and nothing else.
    connect(&model_, &AppModel::currentMicLevelChanged, this, &LiveAudioDevices::onMicLevel);
    refresh();
}

bool LiveAudioDevices::isOpen() const
{
    return disclosureOpen(showAudioDevices_, model_.micSendingSilence());
}

void LiveAudioDevices::placeStatus(QVBoxLayout* column)
{
    if (statusHome_ == column)
        return;
    if (statusHome_)
        statusHome_->removeWidget(status_);
    column->addWidget(status_);
    statusHome_ = column;
}

void LiveAudioDevices::refresh()
{
    const bool open = isOpen();
    const bool hasMicrophones = !model_.audioDevices().availableInputDevices().isEmpty();
    const bool hasOutputs = !model_.audioDevices().availableOutputDevices().isEmpty();
    header_->setOpen(open);
    micPicker_->setEntries(pickerEntries(model_.audioDevices().availableInputDevices()),
                           model_.audioDevices().selectedInputDeviceUID());
    outputPicker_->setEntries(pickerEntries(model_.audioDevices().availableOutputDevices()),
                              model_.audioDevices().selectedOutputDeviceUID());
    micPicker_->setVisible(hasMicrophones);
    outputPicker_->setVisible(hasOutputs);
    showOpen(open);
    status_->setVisible(!open || hasMicrophones);
    status_->setConfirmed(counter_.confirmed);
    status_->setSendingSilence(model_.micSendingSilence());
    status_->setLevel(model_.currentMicLevel());
}

void LiveAudioDevices::showOpen(bool open)
{
    if (open == shownOpen_)
        return;
    shownOpen_ = open;
    placeStatus(open ? micPicker_->column() : column_);
    const int from = openContent_->isVisible() ? openContent_->height() : 0;
    openContent_->setMaximumHeight(from);
    openContent_->show();
    // Unseen, there is nothing to animate.
    if (!isVisible()) {
        fold_->stop();
        openContent_->setMaximumHeight(QWIDGETSIZE_MAX);
        openContent_->setVisible(open);
        return;
    }
    fold_->stop();
    fold_->setStartValue(from);
    fold_->setEndValue(open ? openContent_->sizeHint().height() : 0);
    fold_->start();
}

bool LiveAudioDevices::statusShown() const
{
    return status_->isVisible();
}

void LiveAudioDevices::onMicLevel()
{
    const float level = model_.currentMicLevel();
    if (statusShown() && counter_.onLevel(level))
        status_->setConfirmed(true);
    status_->setLevel(level);
}

void LiveAudioDevices::onInputSelectionChanged()
{
    // Only the live menu on show acts; a closing fold still draws it but it is gone.
    if (!isVisible() || !isOpen() || model_.audioDevices().availableInputDevices().isEmpty())
        return;
    counter_.reset();
    status_->setConfirmed(false);
    micPicker_->setEntries(pickerEntries(model_.audioDevices().availableInputDevices()),
                           model_.audioDevices().selectedInputDeviceUID());
    model_.switchMicDevice(model_.audioDevices().selectedInputDeviceUID());
}

void LiveAudioDevices::onOutputSelectionChanged()
{
    if (!isVisible() || !isOpen() || model_.audioDevices().availableOutputDevices().isEmpty())
        return;
    outputPicker_->setEntries(pickerEntries(model_.audioDevices().availableOutputDevices()),
                              model_.audioDevices().selectedOutputDeviceUID());
    model_.audioDevices().switchOutputDevice(model_.audioDevices().selectedOutputDeviceUID());
}

} // namespace quillmere
