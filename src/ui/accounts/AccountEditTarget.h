#pragma once

#include "records/Account.h"

#include <QString>

#include <optional>

namespace quillmere {

// What the account sheet edits: an existing account to rename, or a new one.
struct AccountEditTarget
{
    std::optional<Account> existing; // absent: a new account

    static AccountEditTarget makeNew() { return {}; }
    static AccountEditTarget rename(const Account& account) { return {account}; }

    bool isNew() const { return !existing.has_value(); }
    // The account's id as upper-case text, or "new".
    QString id() const
    {
        return existing ? existing->id.toString(QUuid::WithoutBraces).toUpper()
                        : QStringLiteral("new");
    }
};

} // namespace quillmere
