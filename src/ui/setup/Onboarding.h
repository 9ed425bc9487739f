#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// The first-run flow's steps and what it keeps in the preferences.
namespace Onboarding {

enum class Step {
    agreement = 0,
    role,
    languages,
    permissions,
    audioTest,
    documents,
    tryQuestion,
    ready
};
inline constexpr int stepCount = 8;

// The step with this raw value; none outside 0 to 7.
std::optional<Step> stepFromRawValue(qint64 raw);

inline constexpr char stepKey[] = "com.quillmere.onboardingStep";
inline constexpr char completedKey[] = "com.quillmere.onboardingCompletedVersion";
inline constexpr char roleKey[] = "com.quillmere.userRole";

// The six roles offered, in order; the role step adds "Other".
const QStringList& roles();

// Stores the role, or removes it when none.
void setRole(const std::optional<QString>& role);

// Marks onboarding done (version 1) and forgets the step.
void complete();

} // namespace Onboarding
} // namespace quillmere
