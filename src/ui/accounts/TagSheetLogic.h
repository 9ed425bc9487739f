#pragma once

#include "records/Account.h"
#include "records/CallSession.h"
#include "records/Contact.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmere::TagSheetLogic {

// A section offers suggestions while nothing is chosen in it and its text holds more than
// spaces and tabs (a line break alone counts as text).
bool suggestionBoxVisible(bool hasSelection, const QString& query);
// "Create new: "TEXT"", the text trimmed of white space and line breaks.
QString createRowText(const QString& query);
// What the create row creates: the trimmed text, or nothing when it is empty.
std::optional<QString> createName(const QString& query);

// The stored tag the sheet edits: a meeting's, or the pending one of the next call.
struct Tag
{
    std::optional<QUuid> accountID;
    std::optional<QUuid> contactID;
};
Tag currentTag(const std::optional<QUuid>& sessionID, const QList<CallSession>& sessions,
               const std::optional<QUuid>& pendingAccountID,
               const std::optional<QUuid>& pendingContactID);
// "Remove tag" shows while either half is stored, also when its record is gone.
bool removeTagVisible(const Tag& tag);
bool saveEnabled(const std::optional<Account>& account, const std::optional<Contact>& contact);

// The choices after a deletion: the account stays while it exists; the person becomes the
// directory's current record (an account deleted with its people kept leaves them without one),
// or nothing.
struct Selection
{
    std::optional<Account> account;
    std::optional<Contact> contact;
};
Selection
reselectAfterDeletion(const Selection& selection,
                      const std::function<std::optional<Account>(const QUuid&)>& lookupAccount,
                      const std::function<std::optional<Contact>(const QUuid&)>& lookupContact);

} // namespace quillmere::TagSheetLogic
