#pragma once

#include "records/Contact.h"

#include <QString>
#include <QUuid>

namespace quillmere {

// What the person sheet edits: a new person (with or without an account chosen in advance), or
// an existing person.
struct ContactEditTarget
{
    enum class Kind { newContact, newInAccount, existing };

    Kind kind = Kind::newContact;
    QUuid accountID; // newInAccount
    Contact contact; // existing

    static ContactEditTarget makeNew() { return {}; }
    static ContactEditTarget newInAccount(const QUuid& accountID)
    {
        return {Kind::newInAccount, accountID, {}};
    }
    static ContactEditTarget edit(const Contact& contact) { return {Kind::existing, {}, contact}; }

    // "new", "new-<account id>" or the person's id, ids as upper-case text.
    QString id() const
    {
        switch (kind) {
        case Kind::newContact:
            return QStringLiteral("new");
        case Kind::newInAccount:
            return QStringLiteral("new-") + accountID.toString(QUuid::WithoutBraces).toUpper();
        case Kind::existing:
            return contact.id.toString(QUuid::WithoutBraces).toUpper();
        }
        return {};
    }
};

} // namespace quillmere
