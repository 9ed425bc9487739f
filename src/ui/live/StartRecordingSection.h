#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;

namespace quillmere {

class AppModel;
class DevicePicker;
class QMButton;
class QMDisclosureButton;
class QMSegmented;
class QMText;

// The last step before a call is recorded: devices, the recording mode, the consent guidance and
// checkbox, and "Start recording", which stays disabled until consent is given and nothing
// blocks a new recording.
class StartRecordingSection : public QWidget
{
    Q_OBJECT
public:
    StartRecordingSection(AppModel& model, std::function<void(const QString&)> openWindow,
                          std::function<void()> closePanel, QWidget* parent = nullptr);

    void refresh();

private:
    void onOutputSelectionChanged();

    AppModel& model_;
    std::function<void(const QString&)> openWindow_;
    std::function<void()> closePanel_;
    DevicePicker* micPicker_;
    DevicePicker* outputPicker_;
    QMSegmented* mode_;
    QMText* modeDescription_;
    QMDisclosureButton* wordingHeader_;
    QWidget* wording_;
    QCheckBox* consent_;
    QMText* systemAudioNote_;
    QMButton* start_;
    QMText* blockText_;
};

} // namespace quillmere
