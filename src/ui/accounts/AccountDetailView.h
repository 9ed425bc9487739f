#pragma once

#include "records/Account.h"
#include "records/Contact.h"
#include "ui/accounts/AccountEditTarget.h"
#include "ui/accounts/ContactEditTarget.h"
#include "ui/design/CoalescedRefresh.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAction;
class QDialog;
class QHBoxLayout;
class QVBoxLayout;

namespace quillmere {

class AppModel;
class FilterChip;
class PastCallList;
class QMCard;
class QMConfirmDialog;
class QMLabel;
class QMText;

// The page of one account: its name, deal sheet, people, a filter by person and the past calls.
// It keeps only the account's id and looks everything up again on every refresh; the toolbar
// actions rename and delete the account.
class AccountDetailView : public QWidget
{
    Q_OBJECT
public:
    AccountDetailView(AppModel& model, const QUuid& accountID, QWidget* parent = nullptr);

    QUuid accountID() const { return accountID_; }
    const std::optional<QUuid>& selectedContactID() const { return selectedContactID_; }
    void setSelectedContactID(const std::optional<QUuid>& contactID);

    // Where the account's deal sheet sits, between the name and the people; the shell fills it.
    QVBoxLayout* dealSheetSlot() const { return dealSheetSlot_; }

    const std::optional<Contact>& deletingContact() const { return deletingContact_; }
    const std::optional<Account>& deletingAccount() const { return deletingAccount_; }

    void refreshNow();

Q_SIGNALS:
    // The account was deleted here: the page is to leave the navigation stack.
    void dismissRequested();
    // A person or a past call was chosen: the shell opens its page.
    void personActivated(const QUuid& contactID);
    void meetingActivated(const QUuid& sessionID);

private:
    void refresh();
    void refreshPeople(const QList<Contact>& people);
    void refreshChips(const QList<Contact>& people);
    void refreshPastCalls();
    void editAccount();
    void editContact(const ContactEditTarget& target);
    void askToDeleteAccount();
    void askToDeleteContact(const Contact& contact);

    AppModel& model_;
    const QUuid accountID_;
    std::optional<QUuid> selectedContactID_;
    std::optional<Account> deletingAccount_;
    std::optional<Contact> deletingContact_;
    std::optional<AccountEditTarget> editingAccount_;
    std::optional<ContactEditTarget> editingContact_;

    QMText* header_;
    QVBoxLayout* dealSheetSlot_;
    QMCard* peopleCard_;
    QMText* noPeople_;
    QWidget* chipRow_;
    QHBoxLayout* chipLayout_;
    QMLabel* pastCallsLabel_;
    PastCallList* pastCalls_;
    QMText* noPastCalls_;
    QAction* rename_;
    QAction* delete_;
    QHash<QUuid, QWidget*> personRows_;
    QList<FilterChip*> chips_;
    QPointer<QDialog> sheet_;
    QPointer<QMConfirmDialog> confirmation_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
