#include "ui/accounts/AccountsLogic.h"

#include "platform/DateStyles.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace quillmere::AccountsLogic {

namespace {

// Opening the collator loads locale data: once per locale.
const QCollator& nameCollator()
{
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
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(records.size()));
    for (const Record& record : std::as_const(records))
        keys.push_back(collator.sortKey(record.name));
    std::vector<qsizetype> order(size_t(records.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    QList<Record> sorted;
    sorted.reserve(records.size());
    for (qsizetype index : order)
        sorted.append(std::move(records[index]));
    return sorted;
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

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

QList<Account> filterAccounts(const QList<Account>& accounts, const QList<Contact>& contacts,
                              const QString& query)
{
    const QString q = normaliseQuery(query);
    if (q.isEmpty())
        return sortedByName(accounts);
    // Accounts that one of their people's names lets through.
    QSet<QUuid> byPerson;
    for (const Contact& contact : contacts) {
        if (contact.accountID && contact.name.toLower().contains(q))
            byPerson.insert(*contact.accountID);
    }
    QList<Account> passing;
    for (const Account& account : accounts) {
        if (account.name.toLower().contains(q) || byPerson.contains(account.id))
            passing.append(account);
    }
    return sortedByName(std::move(passing));
}

QList<Contact> filterPeople(const QList<Contact>& contacts, const QList<Account>& accounts,
                            const QString& query)
{
    const QString q = normaliseQuery(query);
    if (q.isEmpty())
        return sortedByName(contacts);
    QSet<QUuid> matchingAccounts;
    for (const Account& account : accounts) {
        if (account.name.toLower().contains(q))
            matchingAccounts.insert(account.id);
    }
    QList<Contact> passing;
    for (const Contact& contact : contacts) {
        if (contact.name.toLower().contains(q) ||
            (contact.email && contact.email->toLower().contains(q)) ||
            (contact.accountID && matchingAccounts.contains(*contact.accountID)))
            passing.append(contact);
    }
    return sortedByName(std::move(passing));
}

QString countNoun(qsizetype count, const QString& singular, const QString& plural)
{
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
    const auto count = [](MeetingTagIndex::Entry& entry, double startedAt) {
        entry.newestStartedAt =
            entry.count == 0 ? startedAt : std::max(entry.newestStartedAt, startedAt);
        ++entry.count;
    };
    for (const CallSession& session : sessions) {
        if (session.accountID)
            count(index.byAccount[*session.accountID], session.startedAt);
        if (session.contactID)
            count(index.byContact[*session.contactID], session.startedAt);
    }
    return index;
}

qsizetype peopleCount(const QList<Contact>& contacts, const QUuid& accountID)
{
    return std::count_if(contacts.cbegin(), contacts.cend(),
                         [&accountID](const Contact& c) { return c.accountID == accountID; });
}

} // namespace quillmere::AccountsLogic
