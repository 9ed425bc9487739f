#pragma once

#include <QString>

namespace quillmere {

// Whether the sales pack (deal notes, follow-up draft, sales views) is on for this user.
namespace SalesPack {

inline constexpr char enabledKey[] = "com.quillmere.salesPack.enabled";
inline constexpr char userRoleKey[] = "com.quillmere.userRole";

// The user's stored choice when there is one; otherwise on for sales and account-management
// roles. Read afresh every time, so a change takes effect at once.
bool isEnabled();

} // namespace SalesPack
} // namespace quillmere
