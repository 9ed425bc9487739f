#include "ui/setup/OnboardingLogic.h"

#include <algorithm>

namespace quillmere::OnboardingLogic {

Step startStep(bool termsAccepted, std::optional<qint64> storedStep)
{
    if (!termsAccepted)
        return Step::agreement;
    const auto step = Onboarding::stepFromRawValue(storedStep.value_or(0));
    if (step && int(*step) >= int(Step::languages))
        return *step;
    return Step::role;
}

bool isAgreementOnly(std::optional<qint64> completedVersion)
{
    return completedVersion.value_or(0) > 0;
}

QString headerText(Step step)
{
    return QStringLiteral("Step %1 of %2").arg(int(step) + 1).arg(Onboarding::stepCount);
}

RoleChoice seedRole(const std::optional<QString>& stored)
{
    if (!stored)
        return {};
    if (Onboarding::roles().contains(*stored))
        return {stored, {}};
    return {QString::fromLatin1(otherRole), *stored};
}

bool roleContinueEnabled(const RoleChoice& choice)
{
    if (!choice.selected)
        return false;
    if (*choice.selected == QLatin1String(otherRole))
        return !trimSpacesAndTabs(choice.other).isEmpty();
    return true;
}

std::optional<QString> roleToStore(const RoleChoice& choice)
{
    if (!choice.selected)
        return std::nullopt;
    if (*choice.selected == QLatin1String(otherRole)) {
        QString text = trimWhitespaceAndNewlines(choice.other);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    return choice.selected;
}

QString trimSpacesAndTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString trimWhitespaceAndNewlines(const QString& text)
{
    return text.trimmed();
}

bool willDownloadLargerModel(quint64 physicalMemory, bool largerModelPresent)
{
    return physicalMemory >= 16'106'127'360ULL && !largerModelPresent;
}

PermissionRowState permissionRowState(bool granted, bool denied)
{
    using T = QMColor::Token;
    if (granted)
        return {QStringLiteral("checkmark.circle.fill"),
                T::success,
                QStringLiteral("Allowed"),
                T::success,
                RowButton::none,
                denied};
    return {QStringLiteral("exclamationmark.circle.fill"),
            T::warning,
            denied ? QStringLiteral("Turned off") : QStringLiteral("Not allowed yet"),
            T::warning,
            denied ? RowButton::openSettings : RowButton::allow,
            denied};
}

PermissionInputs microphoneInputs(MicAuthorization status)
{
    switch (status) {
    case MicAuthorization::authorized:
        return {true, false};
    case MicAuthorization::denied:
    case MicAuthorization::restricted:
        return {false, true};
    case MicAuthorization::notDetermined:
        return {false, false};
    }
    return {};
}

PermissionInputs systemAudioInputs(bool confirmed, bool requested,
                                   const CallAudioTestResult& result)
{
    return {confirmed, requested && result.kind == CallAudioTestResult::Kind::silent};
}

QString instructionText(const QString& title)
{
    return QStringLiteral("In your sound settings, open ") + title +
           QStringLiteral(", turn on Quillmere, then come back here.");
}

QString addButtonTitle(int documentsAdded)
{
    return documentsAdded == 0 ? QStringLiteral("Add documents\u2026")
                               : QStringLiteral("Add more documents\u2026");
}

QString documentsAddedLine(int documentsAdded)
{
    return QStringLiteral("%1 document%2 added. They'll finish processing in the background; "
                          "you'll see them under Knowledge base.")
        .arg(documentsAdded)
        .arg(documentsAdded == 1 ? QString() : QStringLiteral("s"));
}

int estimateMinutes(int documents)
{
    // 1.5 seconds a document, rounded up to whole minutes.
    return std::max(1, (documents + 39) / 40);
}

QString folderMessage(std::optional<int> count, const QString& folderName)
{
    if (!count)
        return QStringLiteral("That folder is already connected.");
    const int n = *count;
    QString text = QStringLiteral("Connected ") + folderName + QStringLiteral(": ") +
                   QString::number(n) + QStringLiteral(" document") +
                   (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" found.");
    if (n >= 1 && n <= 20) {
        text += QStringLiteral(" They'll be ready in a minute or two.");
    } else if (n >= 21) {
        const int minutes = estimateMinutes(n);
        text += QStringLiteral(" Preparing them takes about ") + QString::number(minutes) +
                (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes")) +
                QStringLiteral(". It runs in the background, pauses during calls, and you can "
                               "keep using Quillmere.");
    }
    return text;
}

bool documentsSkipVisible(int documentsAdded, bool hasFolderMessage)
{
    return documentsAdded == 0 && !hasFolderMessage;
}

Step nextAfterDocuments(int documentsAdded, bool hasFolderMessage)
{
    return documentsAdded != 0 || hasFolderMessage ? Step::tryQuestion : Step::ready;
}

AskArea askArea(int documents, int importTotal, int folders, bool serversReady)
{
    if (documents > 0 || importTotal > 0 || folders > 0)
        return serversReady ? AskArea::askBox : AskArea::modelsNotReady;
    return AskArea::noDocuments;
}

QString tryQuestionButtonTitle(AskArea area)
{
    return area == AskArea::noDocuments ? QStringLiteral("Skip") : QStringLiteral("Continue");
}

QString preparingLine(int done, int total)
{
    return QStringLiteral("Preparing your documents: %1 of %2").arg(done).arg(total);
}

} // namespace quillmere::OnboardingLogic
