/*
 * Turns accounts, contacts and meetings into what the directory lists show: sorted records,
 * lower-cased search texts, filtered results, detail lines and meeting counts. Filtering sorts
 * first, builds one list of search texts per record in that order, and uses the row numbers
 * DirectorySearch returns to pick from the sorted list. Records and search texts are matched by
 * position alone, so both must come from the same list in the same order. Apart from a cached
 * collator, nothing is kept between calls.
 */
#include "ui/accounts/AccountsLogic.h"

#include "platform/DateStyles.h"
#include "ui/accounts/DirectorySearch.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace quillmere::AccountsLogic {

namespace {

// Opening the collator loads locale data: once per locale.
const QCollator& nameCollator()
{
    // Each thread has its own collator, so no lock is needed. The returned reference lasts until a
    // call on the same thread finds another default locale and replaces the collator.
    thread_local QString localeName;
    thread_local std::optional<QCollator> collator;
    const QLocale locale;
    if (!collator || localeName != locale.name()) {
        localeName = locale.name();
        collator.emplace(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(false);
    }
    return *collator;
}

template <typename Record> QList<Record> sortRecords(QList<Record> records)
{
    if (records.size() < 2)
        return records;
    // One key per name, then plain key comparisons: a list of thousands re-sorts per keystroke.
    const QCollator& collator = nameCollator();
    // QCollatorSortKey has no default constructor, so the vector is reserved and filled rather
    // than sized up front.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(records.size()));
    for (const Record& record : std::as_const(records))
        keys.push_back(collator.sortKey(record.name));
    // Row numbers are sorted, not records, so that keys and records keep their positions during
    // the comparisons. The names b, C, a give the order 2, 0, 1.
    std::vector<qsizetype> order(size_t(records.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    QList<Record> sorted;
    sorted.reserve(records.size());
    // Each index occurs once in the order, so no record is moved from twice. The list is this
    // function's own copy.
    for (qsizetype index : order)
        sorted.append(std::move(records[index]));
    return sorted;
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// Text of nothing but spaces and tabs ends with begin equal to end and gives an empty string. For
// a space, a tab, "Ann" and a space, begin stops at 2 and end at 5, which leaves three characters.
QString trimSpacesTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString normaliseQuery(const QString& query)
{
    return trimSpacesTabs(query).toLower();
}

QList<Account> sortedByName(QList<Account> accounts)
{
    return sortRecords(std::move(accounts));
}

QList<Contact> sortedByName(QList<Contact> contacts)
{
    return sortRecords(std::move(contacts));
}

QList<QStringList> accountSearchKeys(const QList<Account>& accounts, const QList<Contact>& contacts)
{
    // Grouping the names first takes one pass over the contacts instead of one per account. People
    // without an account add nothing.
    QHash<QUuid, QStringList> peopleNames;
    for (const Contact& contact : contacts) {
        if (contact.accountID)
            peopleNames[*contact.accountID].append(contact.name.toLower());
    }
    QList<QStringList> keys;
    keys.reserve(accounts.size());
    // The result follows the order of the accounts passed in. An account without people gets an
    // empty list from value() and is found by its own name alone.
    for (const Account& account : accounts)
        keys.append(QStringList{account.name.toLower()} + peopleNames.value(account.id));
    return keys;
}

QList<QStringList> personSearchKeys(const QList<Contact>& contacts, const QList<Account>& accounts)
{
    QHash<QUuid, QString> accountNames;
    for (const Account& account : accounts)
        accountNames.insert(account.id, account.name.toLower());
    QList<QStringList> keys;
    keys.reserve(contacts.size());
    for (const Contact& contact : contacts) {
        QStringList texts{contact.name.toLower()};
        if (contact.email)
            texts.append(contact.email->toLower());
        // An accountID that matches no account adds no text; the person is still found by name and
        // e-mail.
        if (contact.accountID) {
            if (const auto found = accountNames.constFind(*contact.accountID);
                found != accountNames.cend())
                texts.append(*found);
        }
        keys.append(std::move(texts));
    }
    return keys;
}

namespace {

// Sorting first and filtering after keeps the sorted order: the sort is stable.
template <typename Record>
QList<Record> sortedMatches(const QList<Record>& sorted, QList<QStringList> keys,
                            const QString& query)
{
    // Text list i must describe sorted[i], because the rows that filter returns are used directly
    // as indexes. Both callers therefore build the texts from the sorted list, not from their
    // argument.
    DirectorySearch search;
    search.setKeys(std::move(keys));
    QList<Record> passing;
    for (const qsizetype row : search.filter(query))
        passing.append(sorted[row]);
    return passing;
}

} // namespace

QList<Account> filterAccounts(const QList<Account>& accounts, const QList<Contact>& contacts,
                              const QString& query)
{
    const QList<Account> sorted = sortedByName(accounts);
    return sortedMatches(sorted, accountSearchKeys(sorted, contacts), query);
}

QList<Contact> filterPeople(const QList<Contact>& contacts, const QList<Account>& accounts,
                            const QString& query)
{
    const QList<Contact> sorted = sortedByName(contacts);
    return sortedMatches(sorted, personSearchKeys(sorted, accounts), query);
}

QString countNoun(qsizetype count, const QString& singular, const QString& plural)
{
    // Zero takes the plural: "0 meetings".
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

QString accountDetail(qsizetype peopleCount, qsizetype meetingCount)
{
    return countNoun(peopleCount, QStringLiteral("person"), QStringLiteral("people")) +
           QStringLiteral(" \u00b7 ") +
           countNoun(meetingCount, QStringLiteral("meeting"), QStringLiteral("meetings"));
}

QString personDetail(const std::optional<QString>& accountName, const std::optional<QString>& email,
                     qsizetype meetingCount)
{
    // Joining just the parts that are present avoids stray separators: account Acme, no e-mail and
    // 2 meetings give "Acme · 2 meetings".
    QStringList parts;
    if (accountName)
        parts << *accountName;
    if (email)
        parts << *email;
    parts << countNoun(meetingCount, QStringLiteral("meeting"), QStringLiteral("meetings"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<QString> lastCallText(std::optional<double> newestStartedAt)
{
    if (!newestStartedAt)
        return std::nullopt;
    return QStringLiteral("Last ") + DateStyles::formatReference(*newestStartedAt,
                                                                 DateStyles::Style::mediumForm,
                                                                 DateStyles::Style::none);
}

QString emptyListText(bool showsPeople, bool storeIsEmpty, const QString& query)
{
    // An empty store wins over the query: the hint on adding a first record appears even while
    // search text is typed.
    if (showsPeople) {
        return storeIsEmpty
                   ? QStringLiteral("No people yet. Click New person, or tag a meeting "
                                    "with \u201cTag this call\u201d.")
                   : QStringLiteral("No people match \u201c") + query + QStringLiteral("\u201d.");
    }
    return storeIsEmpty
               ? QStringLiteral("No accounts yet. Click New account, or tag a meeting "
                                "with \u201cTag this call\u201d.")
               : QStringLiteral("No accounts match \u201c") + query + QStringLiteral("\u201d.");
}

MeetingTagIndex buildTagIndex(const QList<CallSession>& sessions)
{
    MeetingTagIndex index;
    // A count of 0 marks a new entry, whose start is taken as it is; compared with the initial 0,
    // a negative start would be lost. The count must therefore rise after the test. Starts of 50,
    // 80 and 60 end as count 3, newest 80.
    const auto count = [](MeetingTagIndex::Entry& entry, double startedAt) {
        entry.newestStartedAt =
            entry.count == 0 ? startedAt : std::max(entry.newestStartedAt, startedAt);
        ++entry.count;
    };
    for (const CallSession& session : sessions) {
        // The two tags are independent: a meeting with both counts once under its account and once
        // under its person.
        if (session.accountID)
            count(index.byAccount[*session.accountID], session.startedAt);
        if (session.contactID)
            count(index.byContact[*session.contactID], session.startedAt);
    }
    return index;
}

qsizetype peopleCount(const QList<Contact>& contacts, const QUuid& accountID)
{
    // An absent accountID never equals an id, so people without an account are not counted.
    return std::count_if(contacts.cbegin(), contacts.cend(),
                         [&accountID](const Contact& c) { return c.accountID == accountID; });
}

} // namespace quillmere::AccountsLogic
