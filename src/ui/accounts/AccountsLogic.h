#pragma once

#include "records/Account.h"
#include "records/CallSession.h"
#include "records/Contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillmere::AccountsLogic {

// Typed text as the screens test it: only spaces and tabs leave the ends, line breaks stay.
QString trimSpacesTabs(const QString& text);
// The search text as the lists compare it: trimmed of spaces and tabs, then lower case by the
// locale-independent mapping.
QString normaliseQuery(const QString& query);

// Stable, locale-aware and case-insensitive by name: equal names keep the store's order.
QList<Account> sortedByName(QList<Account> accounts);
QList<Contact> sortedByName(QList<Contact> contacts);

// The lower-cased texts each account is found by: its name and the names of its people. The
// people's e-mails play no part.
QList<QStringList> accountSearchKeys(const QList<Account>& accounts,
                                     const QList<Contact>& contacts);
// The lower-cased texts each person is found by: name, e-mail and the existing account's name.
QList<QStringList> personSearchKeys(const QList<Contact>& contacts, const QList<Account>& accounts);

// Accounts whose name, or the name of one of their people, contains the query; sorted.
QList<Account> filterAccounts(const QList<Account>& accounts, const QList<Contact>& contacts,
                              const QString& query);
// People whose name, e-mail or existing account's name contains the query; sorted.
QList<Contact> filterPeople(const QList<Contact>& contacts, const QList<Account>& accounts,
                            const QString& query);

// "1 meeting", "3 meetings": the number without grouping and the noun for it.
QString countNoun(qsizetype count, const QString& singular, const QString& plural);
// "1 person · 3 meetings".
QString accountDetail(qsizetype peopleCount, qsizetype meetingCount);
// "[company · ][e-mail · ]N meetings".
QString personDetail(const std::optional<QString>& accountName, const std::optional<QString>& email,
                     qsizetype meetingCount);
// "Last Mar 5, 2026" for the newest meeting's start, or nothing without meetings.
std::optional<QString> lastCallText(std::optional<double> newestStartedAt);
// The text in place of an empty list: no match for the query (quoted as typed), or an empty
// directory.
QString emptyListText(bool showsPeople, bool storeIsEmpty, const QString& query);

// How many meetings carry an account or a person, and when the newest of them started: what
// the rows show, gathered in one pass over the meetings.
struct MeetingTagIndex
{
    struct Entry
    {
        qsizetype count = 0;
        double newestStartedAt = 0;
    };
    QHash<QUuid, Entry> byAccount;
    QHash<QUuid, Entry> byContact;

    Entry account(const QUuid& id) const { return byAccount.value(id); }
    Entry contact(const QUuid& id) const { return byContact.value(id); }
};
MeetingTagIndex buildTagIndex(const QList<CallSession>& sessions);

// People of the account, by a scan of the directory.
qsizetype peopleCount(const QList<Contact>& contacts, const QUuid& accountID);

} // namespace quillmere::AccountsLogic
