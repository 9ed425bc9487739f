#pragma once

#include "platform/MicrophoneAccess.h"
#include "ui/design/CoalescedRefresh.h"
#include "ui/setup/SetupServices.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QGraphicsOpacityEffect;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quillmere {

class AppModel;
class AnswerButton;
class QMText;
class QMSymbolView;
class QMUnopenedLine;

// The microphone check and the speakers and call-audio check. The tests are the model's; this
// view starts them and shows their state. A new view starts clean: it shows the outcome of the
// tests started from it, never one left by an earlier screen. Each time it comes on screen it reads
// the devices and the permission afresh; each time it leaves, a running microphone test stops.
class AudioTestChecks : public QWidget
{
    Q_OBJECT
public:
    AudioTestChecks(AppModel& model, SetupServices services, QWidget* parent = nullptr);
    ~AudioTestChecks() override;

    MicAuthorization micStatus() const { return micStatus_; }
    std::optional<bool> heardTestSound() const { return heardTestSound_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void comeOnScreen();
    void leaveScreen();
    void refresh();
    void updateLevel();
    void showLevel();
    void pressMicButton();
    void chooseOutput(int index);
    void answer(bool heard);
    void readPermission();

    AppModel& model_;
    SetupServices services_;
    MicAuthorization micStatus_ = MicAuthorization::notDetermined;
    std::optional<bool> heardTestSound_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
    bool onScreen_ = false;
    bool levelPending_ = false;
    bool micTestStartedHere_ = false;
    bool callAudioTestStartedHere_ = false;
    // Each press of "Test call audio" shows the running state for at least this long, also
    // when the test ends at once (a capture that cannot start).
    QTimer* callAudioRunningShown_;

    QMSymbolView* micIcon_;
    QWidget* micPickerRow_;
    QComboBox* micPicker_;
    QPushButton* micButton_;
    QProgressBar* level_;
    QGraphicsOpacityEffect* levelOpacity_;
    QTimer* levelFrame_;
    QMText* micStatusLine_;
    QMUnopenedLine* micUnopened_;

    QMSymbolView* speakersIcon_;
    QWidget* outputPickerRow_;
    QComboBox* outputPicker_;
    QPushButton* playChime_;
    AnswerButton* yes_;
    AnswerButton* no_;
    QMText* answerLine_;
    QPushButton* callAudioButton_;
    QMText* callAudioLine_;
};

} // namespace quillmere
