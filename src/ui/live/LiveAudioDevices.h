#pragma once

#include "ui/live/LivePanelLogic.h"

#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

namespace quillmere {

class AppModel;
class DevicePicker;
class LiveMicStatus;
class QMDisclosureButton;

// The audio devices of a running call: closed, the microphone status alone; open (or while the
// microphone sends silence), the microphone menu with the status under it and the output menu.
// A change of the microphone while it is shown here, by the user or by the model, starts the
// microphone's confirmation again and switches the call to it.
class LiveAudioDevices : public QWidget
{
    Q_OBJECT
public:
    explicit LiveAudioDevices(AppModel& model, QWidget* parent = nullptr);

    void refresh();
    bool isOpen() const;
    const LivePanelLogic::MicConfirmCounter& counter() const { return counter_; }

private:
    void onMicLevel();
    void onInputSelectionChanged();
    void onOutputSelectionChanged();
    void placeStatus(QVBoxLayout* column);
    bool statusShown() const;
    // Folds the pickers in or out with a short ease-out; the state itself changes at once.
    void showOpen(bool open);

    AppModel& model_;
    QMDisclosureButton* header_;
    QWidget* openContent_;
    DevicePicker* micPicker_;
    DevicePicker* outputPicker_;
    LiveMicStatus* status_;
    QVBoxLayout* column_;
    QVBoxLayout* statusHome_ = nullptr;
    QVariantAnimation* fold_;
    bool showAudioDevices_ = false;
    bool shownOpen_ = false;
    LivePanelLogic::MicConfirmCounter counter_;
};

} // namespace quillmere
