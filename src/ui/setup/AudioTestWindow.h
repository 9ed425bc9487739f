#pragma once

#include "ui/setup/AudioTestChecks.h"
#include "ui/setup/SetupServices.h"

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace quillmere {

class AppModel;
class QMText;

// The "Test Audio" window: its title, and the audio checks, or while a call is recorded only a
// notice. The checks go when a call starts and come back fresh when it ends.
class AudioTestWindow : public QScrollArea
{
    Q_OBJECT
public:
    AudioTestWindow(AppModel& model, SetupServices services, QWidget* parent = nullptr);

private:
    void refresh();

    AppModel& model_;
    SetupServices services_;
    QVBoxLayout* column_;
    QMText* notice_;
    QMText* note_;
    QPointer<AudioTestChecks> checks_;
};

} // namespace quillmere
