#pragma once

#include "records/CallSession.h"
#include "ui/design/CoalescedRefresh.h"

#include <QCoroTask>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QDialog;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class ActionItemsSection;
class AppModel;
class FactsSection;
class QMPlainButton;
class RenamePopover;
class SummarySection;
class TranscriptSection;
class QMConfirmDialog;
class QMDegradedNotice;
class QMSpinner;
class QMSymbolView;
class QMTalkRatioBar;
class QMText;

// The screen of one stored meeting: its title and notes to edit, its tags, where processing
// stands, and the parts other screens fill (summary, deal notes, action items, facts,
// transcript). It looks the meeting up by id on every refresh and keeps no copy of it.
class ReviewView : public QWidget
{
    Q_OBJECT
public:
    // Builds the "Tag this call" sheet for a meeting (the shell sets the accounts screens' sheet;
    // unset, the button opens nothing); the screen opens it and waits for it to close.
    using TagSheetFactory = std::function<QDialog*(QWidget* parent, const QUuid& sessionID)>;

    // The places of the sections other screens provide, in their order on the screen.
    enum class Section { summary, dealNotes, actionItems, facts, transcript };

    ReviewView(AppModel& model, const QUuid& sessionID, QWidget* parent = nullptr);

    QUuid sessionID() const { return sessionID_; }
    void setTagSheetFactory(TagSheetFactory factory);
    // Where a section's widget goes. Action items and facts show only while the meeting has
    // some; the others are always placed and decide themselves what to show. The deal notes'
    // place is left for the sales views.
    QVBoxLayout* sectionSlot(Section section) const;

    // Naming a speaker: the popover is open exactly while a speaker is being renamed.
    // `pencil`: the pressed pencil, in global coordinates; the popover opens there.
    void openRenamePopover(const QString& speaker, const QRect& pencil);
    const std::optional<QString>& renamingSpeaker() const { return renamingSpeaker_; }

    // Delete and Export, as the toolbar runs them. The export proposes the meeting's file name
    // in a save panel and writes its Markdown there; a cancel or a failed write leaves nothing.
    void confirmDelete();
    QCoro::Task<void> exportMeeting();

Q_SIGNALS:
    // The screen is done (its meeting deleted): the navigation is to go back.
    void closeRequested();
    // The meeting's company was picked: its page is to open.
    void accountActivated(const QUuid& accountID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* buildPage();
    QWidget* buildTitle();
    QWidget* buildTags();
    QWidget* buildStatusBanner();
    QWidget* buildNotes();
    void buildNotices(QVBoxLayout* column);
    void buildSections(QVBoxLayout* column);
    void buildActions();
    void followThemeAndModel();

    std::optional<CallSession> lookup() const;
    void refresh();
    void refreshTagRow(const CallSession& session);
    void refreshBanner(const CallSession& session);
    void openTagSheet();
    void rename(const QString& name);
    void applyNotesStyle();

    AppModel& model_;
    const QUuid sessionID_;
    TagSheetFactory tagSheetFactory_;

    QScrollArea* scroll_;
    QWidget* notFoundBox_;
    QMText* notFound_;
    QWidget* column_;
    QLineEdit* titleField_;
    QFrame* titleUnderline_;
    QMPlainButton* tagButton_;
    QMPlainButton* tagChip_;
    QMPlainButton* tagPencil_;
    QWidget* banner_;
    QWidget* spinnerBox_;
    QMSpinner* spinner_;
    QMSymbolView* failureSymbol_;
    QMText* bannerText_;
    QPlainTextEdit* notes_;
    QMTalkRatioBar* talkRatio_;
    QMDegradedNotice* diarizationNotice_;
    QMDegradedNotice* transcriptionNotice_;
    QList<QVBoxLayout*> slots_;
    SummarySection* summary_;
    ActionItemsSection* actionItems_;
    FactsSection* facts_;
    TranscriptSection* transcript_;
    RenamePopover* renamePopover_ = nullptr;
    QAction* export_;
    QAction* delete_;

    // View state: the open sheet and alert.
    bool showAccountTag_ = false;
    bool confirmingDelete_ = false;
    std::optional<QString> renamingSpeaker_;
    QPointer<QDialog> tagSheet_;
    QPointer<QMConfirmDialog> deleteAlert_;
    std::optional<QUuid> chipAccount_;
    bool updatingNotes_ = false;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
