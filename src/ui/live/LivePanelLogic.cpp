#include "ui/live/LivePanelLogic.h"

#include "records/AccountStore.h"

#include <algorithm>

namespace quillmere::LivePanelLogic {

std::optional<CallSession> currentSession(const QList<CallSession>& sessions,
                                          const std::optional<QUuid>& currentID)
{
    if (!currentID)
        return std::nullopt;
    for (const CallSession& session : sessions) {
        if (session.id == *currentID)
            return session;
    }
    return std::nullopt;
}

PanelState panelState(const std::optional<CallSession>& session)
{
    if (!session)
        return PanelState::idle;
    switch (session->status.kind()) {
    case CallSession::Status::Kind::recording:
        return PanelState::recording;
    case CallSession::Status::Kind::paused:
        return PanelState::paused;
    default:
        return PanelState::idle;
    }
}

bool hasSomethingToLose(const std::optional<CallSession>& session)
{
    return panelState(session) != PanelState::idle;
}

HeaderModel headerModel(PanelState state, bool salesPackEnabled, bool talkRatioReady)
{
    HeaderModel model;
    switch (state) {
    case PanelState::idle:
        return model;
    case PanelState::recording:
        model.shown = true;
        model.text = QString::fromUtf8(Text::recording);
        model.dot = QMColor::Token::live;
        model.textColor = QMColor::Token::live;
        if (salesPackEnabled)
            model.talk = talkRatioReady ? TalkWidget::bar : TalkWidget::warmingUp;
        return model;
    case PanelState::paused:
        model.shown = true;
        model.text = QString::fromUtf8(Text::pausedAt);
        model.dot = QMColor::Token::textMuted;
        model.textColor = QMColor::Token::textSecondary;
        return model;
    }
    return model;
}

TagRowModel tagRowModel(const std::optional<CallSession>& session,
                        const std::optional<QUuid>& pendingAccountID,
                        const std::optional<QUuid>& pendingContactID, const AccountStore& store)
{
    const std::optional<QUuid> accountID =
        session && session->accountID ? session->accountID : pendingAccountID;
    const std::optional<QUuid> contactID =
        session && session->contactID ? session->contactID : pendingContactID;
    const std::optional<Account> account = store.account(accountID);
    const std::optional<Contact> contact = store.contact(contactID);

    TagRowModel row;
    if (!account && !contact) {
        row.symbol = QStringLiteral("tag");
        row.text = QString::fromUtf8(Text::tagThisCall);
        row.tooltip = QString::fromUtf8(Text::tagTooltip);
        row.color = QMColor::Token::textMuted;
        return row;
    }
    row.tagged = true;
    row.symbol = account ? QStringLiteral("building.2") : QStringLiteral("person");
    if (account)
        row.text = account->name;
    if (contact)
        row.text += (account ? QStringLiteral(" \u00b7 ") : QString()) + contact->name;
    row.tooltip = QString::fromUtf8(Text::changeTag);
    row.color = QMColor::Token::accent;
    return row;
}

double askSectionHeight(double total, double fraction, double floor)
{
    const double height =
        std::min(total - minSectionHeight, std::max({minSectionHeight, floor, total * fraction}));
    return std::max(0.0, height);
}

double dragFraction(double start, double dy, double total, double floor)
{
    const double d = total > 1 ? total : 1;
    const double lower = minSectionHeight / d;
    double candidate = start + dy / d;
    candidate = std::max(std::max(minSectionHeight, floor) / d, candidate);
    return std::min(1 - lower, candidate);
}

StartButtonState startButtonState(bool consentGiven, bool isCaptureStarting,
                                  bool updateRequiredBlock, bool updatedTermsPending)
{
    return {QString::fromUtf8(isCaptureStarting ? Text::starting : Text::startRecording),
            consentGiven && !isCaptureStarting && !updateRequiredBlock && !updatedTermsPending};
}

std::optional<QString> blockText(bool updateRequiredBlock, bool updatedTermsPending)
{
    if (updatedTermsPending)
        return QString::fromUtf8(Text::termsBlock);
    if (updateRequiredBlock)
        return QString::fromUtf8(Text::updateBlock);
    return std::nullopt;
}

QString modeDescription(bool summaryOnly)
{
    return summaryOnly
               ? QStringLiteral("You'll get a summary and action items. The transcript is "
                                "erased as soon as they're made.")
               : QStringLiteral("You'll get a summary, action items, and the full transcript.");
}

namespace {

template <typename Device> QList<PickerEntry> entriesOf(const QList<Device>& devices)
{
    QList<PickerEntry> entries;
    entries.reserve(devices.size() + 1);
    entries.append({QString::fromUtf8(Text::systemDefault), std::nullopt});
    for (const Device& device : devices)
        entries.append({device.name, device.uid});
    return entries;
}

} // namespace

QList<PickerEntry> pickerEntries(const QList<AudioInputDevice>& devices)
{
    return entriesOf(devices);
}

QList<PickerEntry> pickerEntries(const QList<AudioOutputDevice>& devices)
{
    return entriesOf(devices);
}

int pickerIndex(const QList<PickerEntry>& entries, const std::optional<QString>& uid)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].second == uid)
            return i;
    }
    return 0;
}

bool disclosureOpen(bool showAudioDevices, bool micSendingSilence)
{
    return showAudioDevices || micSendingSilence;
}

bool MicConfirmCounter::onLevel(float level)
{
    if (confirmed || !(level > 0.1f))
        return false;
    ++heardUpdates;
    if (heardUpdates >= 20)
        confirmed = true;
    return confirmed;
}

void MicConfirmCounter::reset()
{
    heardUpdates = 0;
    confirmed = false;
}

} // namespace quillmere::LivePanelLogic
