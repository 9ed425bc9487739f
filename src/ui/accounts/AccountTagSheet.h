#pragma once

#include "records/Account.h"
#include "records/Contact.h"
#include "ui/design/CoalescedRefresh.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <optional>

class QLineEdit;
class QLayout;
class QSpacerItem;
class QVBoxLayout;

namespace quillmere {

class AppModel;
class QMPlainButton;
class QMButton;
class QMConfirmDialog;
class QMText;
class SuggestionBox;

// "Tag this call": the account and the person of a meeting, or of the next call when there is
// no meeting yet, picked from suggestions as the user types or created on the spot. Only "Save"
// and "Remove tag" change the tag; records created here stay in the directory either way.
class AccountTagSheet : public QDialog
{
    Q_OBJECT
public:
    AccountTagSheet(AppModel& model, std::optional<QUuid> sessionID, QWidget* parent);

    const std::optional<Account>& selectedAccount() const { return selectedAccount_; }
    const std::optional<Contact>& selectedContact() const { return selectedContact_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Floats each open suggestion box under its field, over the fields below, as a completer's
    // list does: nothing in the sheet moves while suggestions come and go. The sheet only grows
    // at its foot when a box would pass it.
    void placeSuggestions();
    void chooseAccount(int index);
    void createAccount();
    void chooseContact(int index);
    void createContact();
    void askToDeleteAccount(int index);
    void askToDeleteContact(int index);
    void clearDeletedSelection();
    void setTag(const std::optional<QUuid>& accountID, const std::optional<QUuid>& contactID);
    void save();
    void removeTag();

    AppModel& model_;
    const std::optional<QUuid> sessionID_;
    std::optional<Account> selectedAccount_;
    std::optional<Contact> selectedContact_;
    std::optional<Account> deletingAccount_;
    std::optional<Contact> deletingContact_;
    // The suggestions shown, so a row's menu deletes the record it shows.
    QList<Account> shownAccounts_;
    QList<Contact> shownContacts_;

    QLineEdit* accountField_;
    SuggestionBox* accountBox_;
    QWidget* accountChip_;
    QMText* accountChipName_;
    QLineEdit* contactField_;
    QLineEdit* emailField_;
    QWidget* emailRow_;
    SuggestionBox* contactBox_;
    QWidget* contactChip_;
    QMText* contactChipName_;
    QMPlainButton* removeTag_;
    QMButton* save_;
    QVBoxLayout* column_;
    QLayout* footer_;
    QSpacerItem* roomForSuggestions_;
    QPointer<QMConfirmDialog> confirmation_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
