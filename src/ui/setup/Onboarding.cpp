#include "ui/setup/Onboarding.h"

#include "platform/Preferences.h"

namespace quillmere::Onboarding {

std::optional<Step> stepFromRawValue(qint64 raw)
{
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return Step(raw);
}

const QStringList& roles()
{
    static const QStringList list{
        QStringLiteral("Sales (account executive, SDR)"),
        QStringLiteral("Account management or customer success"),
        QStringLiteral("Product management"),
        QStringLiteral("Founder or executive"),
        QStringLiteral("Consulting or professional services"),
        QStringLiteral("Recruiting"),
    };
    return list;
}

void setRole(const std::optional<QString>& role)
{
    if (role)
        Preferences::setString(QLatin1String(roleKey), *role);
    else
        Preferences::remove(QLatin1String(roleKey));
}

void complete()
{
    Preferences::setInt(QLatin1String(completedKey), 1);
    Preferences::remove(QLatin1String(stepKey));
}

} // namespace quillmere::Onboarding
