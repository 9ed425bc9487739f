#pragma once

#include "ui/design/CoalescedRefresh.h"
#include "ui/live/LivePanelLogic.h"
#include "ui/live/LivePanelSeams.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quillmere {

class AppModel;
class LiveAudioDevices;
class LiveRegion;
class QMButton;
class QMConfirmDialog;
class QMDegradedNotice;
class QMElapsedTimer;
class QMTalkRatioBar;
class QMText;
class StartRecordingSection;

// The "Quillmere Live" window: where a call is started, followed and ended. Everything shown is
// read from the model on each refresh; every action is a model operation. While a recording has
// not been handed over for processing, closing the window asks what to do with it. The panel is
// its window, or the content of a window that holds nothing else.
class LivePanelView : public QWidget
{
    Q_OBJECT
public:
    explicit LivePanelView(AppModel& model, LivePanelSeams seams = {}, QWidget* parent = nullptr);
    ~LivePanelView() override;

    LivePanelLogic::PanelState state() const { return state_; }

    // Closes the window without asking, as the buttons that end a call do.
    void closeWithoutGuard();

    // The height the panel opens at for its width: its own minimum, or more where the fonts in
    // use need it for the questions to show one whole answered card once a call records; no
    // taller than a screen of `availableHeight` allows (its own screen's when not given).
    int openingHeight(std::optional<int> availableHeight = std::nullopt) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Dot;
    QWidget* buildHeader();
    QWidget* buildTitle();
    QWidget* buildTagButton();
    QWidget* buildRegion();
    QWidget* buildFooter();
    QWidget* buildRecordingFooter();
    QWidget* buildPausedFooter();
    void followModel();

    void refresh();
    void refreshState();
    void refreshHeader(const std::optional<CallSession>& session);
    void refreshTagRow(const std::optional<CallSession>& session);
    void openTagSheet();
    void askBeforeClosing();
    void processAndClose();
    void fitContent();
    // The panel's height while recording with the devices closed, the questions at the split's
    // opening fraction holding one card.
    int recordingHeightWithCard() const;
    // True when a close asked now must wait for the user's choice (and the choice is asked).
    bool holdClose();

    AppModel& model_;
    LivePanelSeams seams_;
    LivePanelLogic::PanelState state_ = LivePanelLogic::PanelState::idle;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
    CoalescedRefresh fitLater_{this, [this] { fitContent(); }};
    bool appeared_ = false;
    bool bypassGuard_ = false;
    bool quitting_ = false;

    QWidget* header_;
    QWidget* stateRow_;
    Dot* dot_;
    QMText* stateText_;
    QMElapsedTimer* timer_;
    QMTalkRatioBar* talkRatio_;
    QMText* talkWarmingUp_;
    QMDegradedNotice* quietNotice_;
    QLineEdit* title_;
    QPushButton* tagButton_;
    LiveRegion* region_;
    QMText* captureError_;
    QWidget* footer_;
    QWidget* recordingFooter_;
    QWidget* pausedFooter_;
    LiveAudioDevices* devices_;
    StartRecordingSection* startSection_;
    QPointer<QDialog> tagSheet_;
    QPointer<QMConfirmDialog> closeGuard_;
};

} // namespace quillmere
