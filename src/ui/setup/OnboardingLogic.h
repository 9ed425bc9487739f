#pragma once

#include "app/CallAudioTestResult.h"
#include "platform/MicrophoneAccess.h"
#include "ui/design/QMColor.h"
#include "ui/setup/Onboarding.h"

#include <QString>

#include <optional>

namespace quillmere::OnboardingLogic {

using Onboarding::Step;

// Where the flow opens: the agreement while the current terms are not accepted, else the stored
// step when it is one after the role step, else the role step.
Step startStep(bool termsAccepted, std::optional<qint64> storedStep);
// A user who completed onboarding before sees the agreement step alone.
bool isAgreementOnly(std::optional<qint64> completedVersion);
// "Step 3 of 8".
QString headerText(Step step);

// The role step's choice from a stored role: a listed role, or "Other" with the stored text.
struct RoleChoice
{
    std::optional<QString> selected; // one of the roles, "Other", or none
    QString other;
    friend bool operator==(const RoleChoice&, const RoleChoice&) = default;
};
inline constexpr char otherRole[] = "Other";
RoleChoice seedRole(const std::optional<QString>& stored);
bool roleContinueEnabled(const RoleChoice& choice);
// What "Continue" stores; none removes the stored role.
std::optional<QString> roleToStore(const RoleChoice& choice);

QString trimSpacesAndTabs(const QString& text);
QString trimWhitespaceAndNewlines(const QString& text);

// At least 15 GiB of memory and the larger answer model not there yet.
bool willDownloadLargerModel(quint64 physicalMemory, bool largerModelPresent);

// A permission row.
enum class RowButton { none, allow, openSettings };
struct PermissionRowState
{
    QString symbol;
    QMColor::Token symbolColor;
    QString statusWord;
    QMColor::Token statusColor;
    RowButton button;
    bool showInstruction;
    friend bool operator==(const PermissionRowState&, const PermissionRowState&) = default;
};
PermissionRowState permissionRowState(bool granted, bool denied);
struct PermissionInputs
{
    bool granted = false;
    bool denied = false;
    friend bool operator==(const PermissionInputs&, const PermissionInputs&) = default;
};
PermissionInputs microphoneInputs(MicAuthorization status);
PermissionInputs systemAudioInputs(bool confirmed, bool requested,
                                   const CallAudioTestResult& result);
QString instructionText(const QString& title);

// The documents step.
QString addButtonTitle(int documentsAdded);
QString documentsAddedLine(int documentsAdded);
// The outcome of connecting the folder `folderName`; none: it overlapped a connected one.
QString folderMessage(std::optional<int> count, const QString& folderName);
int estimateMinutes(int documents);
bool documentsSkipVisible(int documentsAdded, bool hasFolderMessage);
Step nextAfterDocuments(int documentsAdded, bool hasFolderMessage);

// The try-a-question step.
enum class AskArea { askBox, modelsNotReady, noDocuments };
AskArea askArea(int documents, int importTotal, int folders, bool serversReady);
QString tryQuestionButtonTitle(AskArea area);
QString preparingLine(int done, int total);

} // namespace quillmere::OnboardingLogic
