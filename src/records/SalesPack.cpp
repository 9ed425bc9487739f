/*
 * Decides whether the sales pack is on from two stored preferences, the explicit choice before the
 * role.
 */
#include "records/SalesPack.h"

#include "platform/Preferences.h"

#include <QVariant>

namespace quillmere::SalesPack {

bool isEnabled()
{
    if (const auto choice = Preferences::boolValue(QString::fromLatin1(enabledKey)))
        return *choice;
    const QVariant stored = Preferences::value(QString::fromLatin1(userRoleKey));
    // A missing or non-text role becomes empty and matches neither prefix.
    const QString role = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    return role.startsWith(QLatin1String("Sales")) ||
           role.startsWith(QLatin1String("Account management"));
}

} // namespace quillmere::SalesPack
