#pragma once

#include "ui/sales/FollowUpDraftSheet.h"
#include "ui/sales/SalesSection.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace quillmere {

class QMButton;
class QMCard;
class QMSpinner;
class QMText;

// The sales part of a meeting's screen: the call's deal notes (or a way to ask for them), how
// the user's share of the talking compares with the target, and the follow-up e-mail draft. It
// shows anything only while the sales pack is on and the meeting has a summary; otherwise it is
// hidden and takes no room. It looks its meeting up by id on every refresh.
class DealNotesSection : public SalesSection
{
    Q_OBJECT
public:
    DealNotesSection(AppModel& model, const QUuid& sessionID, QWidget* parent = nullptr);

    QUuid sessionID() const { return sessionID_; }
    // Where "Open in Mail" hands its address; the desktop's handler by default.
    void setOpenUrl(FollowUpDraftSheet::OpenUrl openUrl);

    bool isDrafting() const { return drafting_; }
    // The follow-up sheet while it is shown.

    // The follow-up button's action.
    void draftFollowUp();

private:
    void refresh() override;
    QCoro::Task<void> awaitDraft();
    void showDraft();

    const QUuid sessionID_;
    FollowUpDraftSheet::OpenUrl openUrl_;

    QMText* nothing_;
    QMCard* card_;
    QWidget* writing_;
    QMSpinner* spinner_;
    QMButton* add_;
    QMText* talkTarget_;
    QMButton* draftButton_;

    // View state: the last draft (absent when drafting failed), a request running, the sheet.
    std::optional<QString> draft_;
    bool drafting_ = false;
    QPointer<FollowUpDraftSheet> sheet_;
};

} // namespace quillmere
