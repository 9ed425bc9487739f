#pragma once

#include "ui/knowledge/AskLogic.h"
#include "ui/knowledge/AskSession.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillmere {

class AppModel;
class QMLabel;

// The ask box: a question field, what the search is doing, and the answers given since the box
// appeared, newest first. Hosted by the ask window and by onboarding; its history goes with it.
class AskInlineView : public QWidget
{
    Q_OBJECT
public:
    explicit AskInlineView(
        AppModel& model, std::function<void()> onDismiss = {},
        std::optional<int> historyMaxHeight = std::nullopt,
        std::chrono::milliseconds quietThreshold = AskSession::defaultQuietThreshold,
        QWidget* parent = nullptr);
    ~AskInlineView() override;

    AskSession& session() const { return *session_; }
    AskLogic::PendingArea pendingArea() const { return area_; }

Q_SIGNALS:
    void pendingAreaChanged(quillmere::AskLogic::PendingArea area);

private:
    void submit();
    void updateSend();
    void showPending();
    void insertEntry(const QUuid& id);
    void replaceEntry(const QUuid& id);
    void clearEntries();
    void placeEarlierLabel();
    QWidget* buildEntry(const AskSession::Entry& entry);

    AskSession* session_;
    std::function<void()> onDismiss_;
    QLineEdit* input_;
    QToolButton* send_;
    QWidget* dots_;
    QWidget* stillLooking_;
    QWidget* hint_;
    QWidget* historyHeader_;
    QScrollArea* historyScroll_;
    QVBoxLayout* historyLayout_;
    QMLabel* earlier_;
    QHash<QUuid, QWidget*> entries_;
    AskLogic::PendingArea area_ = AskLogic::PendingArea::hint;
};

} // namespace quillmere
