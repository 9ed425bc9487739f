#pragma once

#include "records/CallSession.h"
#include "ui/design/CoalescedRefresh.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAction;
class QListView;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class QMConfirmDialog;
class AppModel;
class MeetingListModel;
class QMButton;
class UpcomingSection;

// The meetings screen: the calls coming up, the start (or back-to-the-call) button, and every
// stored meeting with its status. It owns no data: it follows the model and asks the window
// around it to open what the user picks.
class MeetingsView : public QWidget
{
    Q_OBJECT
public:
    explicit MeetingsView(AppModel& model, QWidget* parent = nullptr);

    // The context menu of a row, not yet shown; the caller owns it.
    QMenu* rowMenu(const CallSession& session);
    // The meeting whose delete confirmation is open.
    std::optional<CallSession> deletingSession() const { return deletingSession_; }

Q_SIGNALS:
    // A finished or queued meeting was picked: its screen is to open.
    void meetingActivated(const QUuid& sessionID);
    // An upcoming call's company was picked: its page is to open.
    void accountActivated(const QUuid& accountID);
    // A window of the application is to open (or come forward), e.g. "live-panel".
    void openWindowRequested(const QString& identifier);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* buildPage();
    QWidget* buildUpcoming(QWidget* content);
    QWidget* buildTopBar(QWidget* content);
    QWidget* buildList(QWidget* content);
    QWidget* buildEmptyState(QWidget* content);
    void buildActions();
    void followModelAndTheme();
    void startMeeting();

    void refresh();
    void activateRow(int row);
    void askToDelete(const CallSession& session);
    void scrollToLatest();

    AppModel& model_;
    QScrollArea* scroll_;
    UpcomingSection* upcoming_;
    QWidget* topBar_;
    QMButton* startButton_;
    QMButton* emptyStartButton_;
    QMButton* showLivePanel_;
    QListView* list_;
    MeetingListModel* rows_;
    QWidget* emptyState_;
    QAction* exportAll_;
    std::optional<CallSession> deletingSession_;
    QPointer<QMConfirmDialog> deleteAlert_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
    qsizetype shownCount_ = -1;
};

} // namespace quillmere
