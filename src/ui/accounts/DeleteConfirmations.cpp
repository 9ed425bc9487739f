#include "ui/accounts/DeleteConfirmations.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/AccountsLogic.h"

#include <QPointer>

namespace quillmere::DeleteConfirmations {

const char* const accountMessage =
    "This deletes it from this computer. Meetings tagged with it are kept, without the tag. "
    "Names already in transcripts and summaries aren\u2019t changed.";
const char* const contactMessage =
    "This deletes the person from this computer. Meetings tagged with them are kept, without "
    "the tag. Names already in transcripts and summaries aren\u2019t changed.";

QString title(const QString& name)
{
    return QStringLiteral("Delete \u201c") + name + QStringLiteral("\u201d?");
}

QString peopleWord(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 person")
                      : QString::number(count) + QStringLiteral(" people");
}

QList<AccountButton> accountButtons(qsizetype peopleCount)
{
    using Role = QMConfirmDialog::Role;
    if (peopleCount == 0)
        return {{QStringLiteral("Delete"), Role::destructive, false}};
    const QString people = peopleWord(peopleCount);
    return {{QStringLiteral("Delete account, keep ") + people, Role::normal, true},
            {QStringLiteral("Delete account and ") + people, Role::destructive, false}};
}

namespace {

QMConfirmDialog* open(QMConfirmDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace

QMConfirmDialog* openAccountDialog(QWidget* host, AppModel& model, const Account& account,
                                   std::function<void()> clearBinding,
                                   std::function<void()> onDeleted)
{
    const qsizetype count = AccountsLogic::peopleCount(model.accountStore().contacts(), account.id);
    QList<QMConfirmDialog::Choice> choices;
    for (const AccountButton& button : accountButtons(count)) {
        choices.append(
            {button.text, button.role,
             [&model, id = account.id, keep = button.keepingContacts, clearBinding, onDeleted] {
                 model.deleteAccount(id, keep);
                 if (clearBinding)
                     clearBinding();
                 if (onDeleted)
                     onDeleted();
             }});
    }
    choices.append({QStringLiteral("Cancel"), QMConfirmDialog::Role::cancel, clearBinding});
    auto* dialog =
        new QMConfirmDialog(title(account.name), QString::fromUtf8(accountMessage), choices, host);
    dialog->setObjectName(QStringLiteral("accountDeleteDialog"));
    // The buttons name the account's people: when their number changes behind the dialog, a
    // dialog with the new buttons takes its place.
    QObject::connect(
        &model.accountStore(), &AccountStore::contactsChanged, dialog,
        [dialog, host, &model, account, clearBinding, onDeleted, count] {
            if (!dialog->isVisible() ||
                AccountsLogic::peopleCount(model.accountStore().contacts(), account.id) == count)
                return;
            QPointer<QWidget> hostAlive(host);
            dialog->done(QDialog::Rejected);
            if (hostAlive)
                openAccountDialog(host, model, account, clearBinding, onDeleted);
        });
    return open(dialog);
}

QMConfirmDialog* openContactDialog(QWidget* host, AppModel& model, const Contact& contact,
                                   std::function<void()> clearBinding,
                                   std::function<void()> onDeleted)
{
    QList<QMConfirmDialog::Choice> choices{
        {QStringLiteral("Delete"), QMConfirmDialog::Role::destructive,
         [&model, id = contact.id, clearBinding, onDeleted] {
             model.deleteContact(id);
             if (clearBinding)
                 clearBinding();
             if (onDeleted)
                 onDeleted();
         }},
        {QStringLiteral("Cancel"), QMConfirmDialog::Role::cancel, clearBinding},
    };
    auto* dialog =
        new QMConfirmDialog(title(contact.name), QString::fromUtf8(contactMessage), choices, host);
    dialog->setObjectName(QStringLiteral("contactDeleteDialog"));
    return open(dialog);
}

} // namespace quillmere::DeleteConfirmations
