#include "ui/meetings/MeetingScreenLogic.h"

#include "platform/DateStyles.h"
#include "ui/meetings/MeetingsListLogic.h"

namespace quillmere::MeetingScreenLogic {

using Kind = CallSession::Status::Kind;

QString titlePlaceholder(const CallSession& session)
{
    return QString::fromUtf8(MeetingsListLogic::untitledPrefix) +
           DateStyles::formatReference(session.startedAt, DateStyles::Style::mediumForm,
                                       DateStyles::Style::shortForm);
}

QString displayTitle(const CallSession& session)
{
    const QString title = session.title.trimmed();
    return title.isEmpty() ? titlePlaceholder(session) : title;
}

Sections sectionsToShow(const CallSession& session, bool salesPackEnabled)
{
    Sections sections;
    sections.statusBanner = statusBanner(session.status).kind != Banner::Kind::none;
    sections.talkRatio = salesPackEnabled && session.finalTalkFraction.has_value();
    sections.diarizationNotice = session.diarizationDegraded;
    sections.transcriptionNotice = session.transcriptionDegraded;
    if (session.meetingSummary) {
        sections.actionItems = !session.meetingSummary->actionItems.isEmpty();
        sections.facts = !session.meetingSummary->extractedFacts.isEmpty();
    }
    return sections;
}

Banner statusBanner(const CallSession::Status& status)
{
    switch (status.kind()) {
    case Kind::recording:
    case Kind::paused:
    case Kind::done:
        return {};
    case Kind::queued:
        return {Banner::Kind::progress,
                QStringLiteral("Queued — this meeting will start processing shortly.")};
    case Kind::processing:
        return {Banner::Kind::progress,
                QStringLiteral("Processing — transcribing and summarizing this call. The summary "
                               "and action items below will fill in once it's done.")};
    case Kind::failed:
        return {Banner::Kind::failure,
                QStringLiteral("This meeting couldn't be processed: ") + status.message()};
    }
    return {};
}

Toolbar toolbarState(const std::optional<CallSession>& session)
{
    if (session && MeetingsListLogic::isFinished(session->status))
        return {true, QStringLiteral("Delete this meeting")};
    return {false, QStringLiteral("A meeting can be deleted once it has finished processing")};
}

QString deleteAlertTitle(const std::optional<CallSession>& session)
{
    return MeetingsListLogic::deleteAlertTitle(session ? displayTitle(*session)
                                                       : QStringLiteral("this meeting"));
}

TagRow tagRow(const std::optional<Account>& account, const std::optional<Contact>& contact)
{
    if (account) {
        return {TagRow::Kind::accountChip, QStringLiteral("building.2"), account->name,
                contact ? QStringLiteral("· ") + contact->name : QString()};
    }
    if (contact)
        return {TagRow::Kind::personChip, QStringLiteral("person"), contact->name, {}};
    return {TagRow::Kind::tagButton, QStringLiteral("tag"), {}, {}};
}

} // namespace quillmere::MeetingScreenLogic
