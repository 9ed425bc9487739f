#pragma once

#include "records/Account.h"
#include "records/CallSession.h"
#include "records/Contact.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere::RecordPagesLogic {

// The account's people, by name (stable, locale-aware, case-insensitive).
QList<Contact> accountPageContacts(const QList<Contact>& contacts, const QUuid& accountID);

// The filter chips: "All" and one per person, only for two people or more.
struct Chip
{
    QString label;
    bool selected = false;
    std::optional<QUuid> contactID; // absent: "All"
    friend bool operator==(const Chip&, const Chip&) = default;
};
QList<Chip> chipModels(const QList<Contact>& people, const std::optional<QUuid>& selected);

// The filter after a render: a filter on a person whose chips are hidden (fewer than two people
// left) is dropped, as nothing on the page could undo it.
std::optional<QUuid> visibleFilter(const QList<Contact>& people,
                                   const std::optional<QUuid>& selected);

// The filter once the person delete confirmation clears its state: dropped when the deleted
// person was the one filtered on and is gone from the directory.
std::optional<QUuid> filterAfterContactDeletion(const std::optional<QUuid>& selected,
                                                const std::optional<Contact>& deleting,
                                                bool personStillExists);

QString pastCallsHeader(const std::optional<QUuid>& selected);
QString pastCallsEmptyText(const std::optional<QUuid>& selected);
QString accountPageTitle(const std::optional<Account>& account);

QString personPageTitle(const std::optional<Contact>& contact);
QString personEmptyText(const QString& name);

// The texts of a past call's card.
struct PastCallTexts
{
    QString title;                  // the title, or the start's date and time when it is empty
    QString date;                   // the start's date
    std::optional<QString> summary; // absent: noSummaryText shows
};
PastCallTexts pastCallCardTexts(const CallSession& session);
extern const char* const noSummaryText;

} // namespace quillmere::RecordPagesLogic
