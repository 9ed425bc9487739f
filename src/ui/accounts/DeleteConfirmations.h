#pragma once

#include "records/Account.h"
#include "records/Contact.h"
#include "ui/design/QMConfirmDialog.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace quillmere {

class AppModel;

// The confirmations that delete an account or a person. A deleting button deletes first, then
// clears the host's state (`clearBinding`), then runs `onDeleted`; "Cancel", Escape and the
// window's close only clear the state. Meetings are kept, without the deleted tags.
namespace DeleteConfirmations {

// "Delete “NAME”?"
QString title(const QString& name);
// "1 person", "12 people".
QString peopleWord(qsizetype count);

struct AccountButton
{
    QString text;
    QMConfirmDialog::Role role;
    bool keepingContacts = false;
};
// The deleting buttons for an account with `peopleCount` people, in order ("Cancel" follows).
QList<AccountButton> accountButtons(qsizetype peopleCount);

extern const char* const accountMessage;
extern const char* const contactMessage;

// Open window-modal on `host`; the dialog deletes itself when closed. The account dialog
// follows the number of the account's people while it is open.
QMConfirmDialog* openAccountDialog(QWidget* host, AppModel& model, const Account& account,
                                   std::function<void()> clearBinding,
                                   std::function<void()> onDeleted = {});
QMConfirmDialog* openContactDialog(QWidget* host, AppModel& model, const Contact& contact,
                                   std::function<void()> clearBinding,
                                   std::function<void()> onDeleted = {});

} // namespace DeleteConfirmations
} // namespace quillmere
