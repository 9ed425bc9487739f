#include "ui/live/LiveAudioDevices.h"

#include "app/AppModel.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMLabel.h"
#include "ui/live/DevicePicker.h"
#include "ui/live/LiveMicStatus.h"

#include <QVBoxLayout>

namespace quillmere {

using namespace LivePanelLogic;

LiveAudioDevices::LiveAudioDevices(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      header_(new QMDisclosureButton(new QMLabel(QString::fromUtf8(Text::audioDevices)), 9,
                                     QMColor::Token::textMuted, this)),
      openContent_(new QWidget(this)),
      micPicker_(new DevicePicker(QString::fromUtf8(Text::microphone), openContent_)),
      outputPicker_(new DevicePicker(QString::fromUtf8(Text::audioOutput), openContent_)),
      status_(new LiveMicStatus(this)), column_(new QVBoxLayout(this))
{
    header_->setObjectName(QStringLiteral("devices.header"));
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
    placeStatus(column_);

    connect(header_, &QAbstractButton::clicked, this, [this] {
        showAudioDevices_ = !showAudioDevices_;
        refresh();
    });
    connect(micPicker_, &DevicePicker::chosen, &model_, &AppModel::setSelectedInputDeviceUID);
    connect(outputPicker_, &DevicePicker::chosen, &model_, &AppModel::setSelectedOutputDeviceUID);
    connect(&model_, &AppModel::selectedInputDeviceUIDChanged, this,
            &LiveAudioDevices::onInputSelectionChanged);
    connect(&model_, &AppModel::selectedOutputDeviceUIDChanged, this,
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
    const bool hasMicrophones = !model_.availableInputDevices().isEmpty();
    const bool hasOutputs = !model_.availableOutputDevices().isEmpty();
    header_->setOpen(open);
    micPicker_->setEntries(pickerEntries(model_.availableInputDevices()),
                           model_.selectedInputDeviceUID());
    outputPicker_->setEntries(pickerEntries(model_.availableOutputDevices()),
                              model_.selectedOutputDeviceUID());
    micPicker_->setVisible(hasMicrophones);
    outputPicker_->setVisible(hasOutputs);
    openContent_->setVisible(open);
    if (open)
        placeStatus(micPicker_->column());
    else
        placeStatus(column_);
    status_->setVisible(!open || hasMicrophones);
    status_->setConfirmed(counter_.confirmed);
    status_->setSendingSilence(model_.micSendingSilence());
    status_->setLevel(model_.currentMicLevel());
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
    if (!micPicker_->isVisible())
        return;
    counter_.reset();
    status_->setConfirmed(false);
    micPicker_->setEntries(pickerEntries(model_.availableInputDevices()),
                           model_.selectedInputDeviceUID());
    model_.switchMicDevice(model_.selectedInputDeviceUID());
}

void LiveAudioDevices::onOutputSelectionChanged()
{
    if (!outputPicker_->isVisible())
        return;
    outputPicker_->setEntries(pickerEntries(model_.availableOutputDevices()),
                              model_.selectedOutputDeviceUID());
    model_.switchOutputDevice(model_.selectedOutputDeviceUID());
}

} // namespace quillmere
