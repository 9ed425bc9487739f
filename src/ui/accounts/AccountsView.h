#pragma once

#include "records/Account.h"
#include "records/Contact.h"
#include "ui/accounts/AccountEditTarget.h"
#include "ui/accounts/ContactEditTarget.h"
#include "ui/accounts/DirectoryListModel.h"
#include "ui/accounts/DirectorySearch.h"
#include "ui/design/CoalescedRefresh.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QDialog;
class QLineEdit;
class QListView;
class QMenu;

namespace quillmere {

class AppModel;
class QMButton;
class QMConfirmDialog;
class QMSegmented;
class QMText;

// The "Accounts" screen: the directory's accounts or people, searched as the user types, with
// counts and the latest call of each. Rows open the account or person page; their menus edit
// and delete.
class AccountsView : public QWidget
{
    Q_OBJECT
public:
    explicit AccountsView(AppModel& model, QWidget* parent = nullptr);

    bool showsPeople() const { return showsPeople_; }

    // The context menu of a row, not yet shown; the caller owns it.
    QMenu* rowMenu(int row);

    const std::optional<AccountEditTarget>& editingAccount() const { return editingAccount_; }
    const std::optional<ContactEditTarget>& editingContact() const { return editingContact_; }
    const std::optional<Account>& deletingAccount() const { return deletingAccount_; }
    const std::optional<Contact>& deletingContact() const { return deletingContact_; }

    // Runs the refresh a change asked for now rather than on the next turn of the event loop.
    void refreshNow();

Q_SIGNALS:
    // A row was opened: the shell shows the account's or the person's page.
    void accountActivated(const QUuid& accountID);
    void personActivated(const QUuid& contactID);

private:
    void setShowsPeople(bool showsPeople);
    void refresh();
    std::pair<QList<DirectoryListModel::Row>, QList<QStringList>> accountRows() const;
    std::pair<QList<DirectoryListModel::Row>, QList<QStringList>> peopleRows() const;
    void activateRow(int row);
    void editAccount(const AccountEditTarget& target);
    void editContact(const ContactEditTarget& target);
    void askToDelete(const Account& account);
    void askToDelete(const Contact& contact);

    AppModel& model_;
    bool showsPeople_ = false;
    QMSegmented* segment_;
    QLineEdit* search_;
    QMButton* newButton_;
    QListView* list_;
    DirectoryListModel* rows_;
    QMText* empty_;
    std::optional<AccountEditTarget> editingAccount_;
    std::optional<ContactEditTarget> editingContact_;
    std::optional<Account> deletingAccount_;
    std::optional<Contact> deletingContact_;
    QPointer<QDialog> sheet_;
    QPointer<QMConfirmDialog> confirmation_;
    // Every row of the list shown, and the texts the search finds them by.
    QList<DirectoryListModel::Row> directoryRows_;
    DirectorySearch searchIndex_;
    // Whether the rows built last are the people's, and whether the directory changed since.
    bool listedPeople_ = false;
    bool directoryChanged_ = true;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
