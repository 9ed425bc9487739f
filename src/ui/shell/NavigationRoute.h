#pragma once

#include <QUuid>

#include <variant>

namespace quillmere {

// The pages a screen can push onto the main window's navigation stack.
struct AccountRoute
{
    QUuid accountID;
    friend bool operator==(const AccountRoute&, const AccountRoute&) = default;
};

struct PersonRoute
{
    QUuid contactID;
    friend bool operator==(const PersonRoute&, const PersonRoute&) = default;
};

// A meeting's id opens the meeting screen.
using NavigationRoute = std::variant<QUuid, AccountRoute, PersonRoute>;

} // namespace quillmere
