#pragma once

#include "records/Contact.h"
#include "ui/accounts/ContactEditTarget.h"
#include "ui/design/CoalescedRefresh.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAction;
class QDialog;
class QLabel;
class QVBoxLayout;

namespace quillmere {

class AppModel;
class PastCallList;
class QMButton;
class QMConfirmDialog;
class QMLabel;
class QMText;

// The page of one person: name, company link, e-mail and the meetings tagged with them. It
// keeps only the person's id; the toolbar actions edit and delete the person.
class PersonDetailView : public QWidget
{
    Q_OBJECT
public:
    PersonDetailView(AppModel& model, const QUuid& contactID, QWidget* parent = nullptr);

    QUuid contactID() const { return contactID_; }
    const std::optional<Contact>& deleting() const { return deleting_; }

    void refreshNow();

Q_SIGNALS:
    // The person was deleted here: the page is to leave the navigation stack.
    void dismissRequested();
    // The person's account or a past call was chosen: the shell opens its page.
    void accountActivated(const QUuid& accountID);
    void meetingActivated(const QUuid& sessionID);

private:
    void refresh();
    void edit();
    void askToDelete();

    AppModel& model_;
    const QUuid contactID_;
    std::optional<ContactEditTarget> editing_;
    std::optional<Contact> deleting_;
    std::optional<QUuid> linkedAccountID_;

    QWidget* content_;
    QMText* name_;
    QMButton* accountLink_;
    QLabel* email_;
    QMLabel* pastCallsLabel_;
    PastCallList* pastCalls_;
    QMText* noPastCalls_;
    QAction* edit_;
    QAction* delete_;
    QPointer<QDialog> sheet_;
    QPointer<QMConfirmDialog> confirmation_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
