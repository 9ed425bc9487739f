#include "ui/accounts/RecordPagesLogic.h"

#include "platform/DateStyles.h"
#include "ui/accounts/AccountsLogic.h"

namespace quillmere::RecordPagesLogic {

const char* const noSummaryText = "No summary available for this call.";

QList<Contact> accountPageContacts(const QList<Contact>& contacts, const QUuid& accountID)
{
    QList<Contact> people;
    for (const Contact& contact : contacts) {
        if (contact.accountID == accountID)
            people.append(contact);
    }
    return AccountsLogic::sortedByName(std::move(people));
}

QList<Chip> chipModels(const QList<Contact>& people, const std::optional<QUuid>& selected)
{
    if (people.size() < 2)
        return {};
    QList<Chip> chips{{QStringLiteral("All"), !selected, std::nullopt}};
    for (const Contact& person : people)
        chips.append({person.name, selected == person.id, person.id});
    return chips;
}

std::optional<QUuid> visibleFilter(const QList<Contact>& people,
                                   const std::optional<QUuid>& selected)
{
    if (people.size() < 2)
        return std::nullopt;
    return selected;
}

std::optional<QUuid> filterAfterContactDeletion(const std::optional<QUuid>& selected,
                                                const std::optional<Contact>& deleting,
                                                bool personStillExists)
{
    if (deleting && selected == deleting->id && !personStillExists)
        return std::nullopt;
    return selected;
}

QString pastCallsHeader(const std::optional<QUuid>& selected)
{
    return selected ? QStringLiteral("Past calls with this contact") : QStringLiteral("Past calls");
}

QString pastCallsEmptyText(const std::optional<QUuid>& selected)
{
    return selected ? QStringLiteral("No past calls with this specific contact yet \u2014 try "
                                     "clearing the filter above.")
                    : QStringLiteral("No past calls tagged to this account yet.");
}

QString accountPageTitle(const std::optional<Account>& account)
{
    return account ? account->name : QStringLiteral("Account");
}

QString personPageTitle(const std::optional<Contact>& contact)
{
    return contact ? contact->name : QStringLiteral("Person");
}

QString personEmptyText(const QString& name)
{
    return QStringLiteral("No meetings tagged with ") + name + QStringLiteral(" yet.");
}

PastCallTexts pastCallCardTexts(const CallSession& session)
{
    using DateStyles::Style;
    PastCallTexts texts;
    // The title is tested as stored: a title of spaces is still a title.
    texts.title =
        session.title.isEmpty()
            ? DateStyles::formatReference(session.startedAt, Style::mediumForm, Style::shortForm)
            : session.title;
    texts.date = DateStyles::formatReference(session.startedAt, Style::mediumForm, Style::none);
    if (session.meetingSummary)
        texts.summary = session.meetingSummary->summary;
    return texts;
}

} // namespace quillmere::RecordPagesLogic
