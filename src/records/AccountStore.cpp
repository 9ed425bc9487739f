/*
 * Keeps accounts and contacts as two lists in memory and mirrors each to its own JSON file. The
 * constructor loads both; after that a change edits the list, rewrites the file and emits the
 * changed signal, in that order, so listeners see the new list even when the write failed.
 * Contacts refer to accounts by id, and storing a contact with an e-mail address can in turn add a
 * domain to its account. Suggestions compare normalized names, whose keys are cached between
 * calls.
 */
#include "records/AccountStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "records/JsonConventions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

#include <cstdio>

namespace quillmere {

namespace {

QString folder()
{
    try {
        return AppPaths::root();
    } catch (const AppPathsError&) {
        // The store still works in memory; each save will fail and be retried.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Quillmere");
    }
}

// Something stands at the path, be it a link to nothing: what the user had there is kept.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The decoded list, or none when the file exists but cannot be read or decoded.
template <typename T, typename Decode>
std::optional<QList<T>> load(const QString& path, Decode decode)
{
    // Nothing at the path is an empty list, not a failure; only a failure makes the store set the
    // old entry aside before writing. A link to nothing counts as present, fails to open and is
    // therefore kept.
    if (!present(path))
        return QList<T>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        QList<T> list;
        const QString context = QFileInfo(path).fileName();
        // One bad element throws and gives up the whole list, so a partly decoded list is not
        // taken for the complete one and later written back short.
        for (const QJsonValue& element : Json::parseArray(file.readAll()))
            list.append(decode(Json::objectElement(element, context)));
        return list;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

template <typename T> QByteArray encode(const QList<T>& list)
{
    QJsonArray array;
    for (const T& item : list)
        array.append(toJson(item));
    return Json::encode(array);
}

std::optional<QString> trimmedEmail(const std::optional<QString>& email)
{
    if (!email)
        return std::nullopt;
    QString trimmed = email->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// 0 for equal keys, 1 when either holds the other, none otherwise; empty matches nothing.
std::optional<int> matchRank(const QString& query, const QString& candidate)
{
    // Every string contains the empty one, so without this test an empty key would match all
    // names. A name can lose everything too: "Inc." normalizes to an empty key.
    if (query.isEmpty() || candidate.isEmpty())
        return std::nullopt;
    if (query == candidate)
        return 0;
    // Containment counts both ways: typing "acme" finds "acme robotics", and typing "acme
    // robotics" finds "acme".
    if (candidate.contains(query) || query.contains(candidate))
        return 1;
    return std::nullopt;
}

template <typename T, typename Key>
QList<T> ranked(const QList<T>& items, const QString& query, int limit, Key key)
{
    if (query.isEmpty() || limit <= 0)
        return {};
    QList<std::pair<int, T>> matches;
    for (const T& item : items) {
        if (const auto rank = matchRank(query, key(item)))
            matches.append({*rank, item});
    }
    // The sort must be stable to keep stored order within a rank. The limit applies only
    // afterwards, or an equal name late in the list could be cut off by weaker matches before it.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> result;
    for (qsizetype i = 0; i < matches.size() && i < limit; ++i)
        result.append(matches[i].second);
    return result;
}

} // namespace

AccountStore::AccountStore(QObject* parent) : QObject(parent)
{
    const QString dir = folder();
    accountsFile_.path = dir + QStringLiteral("/accounts.json");
    contactsFile_.path = dir + QStringLiteral("/contacts.json");

    // An unreadable file and an absent one both leave the list empty; the flag alone tells write()
    // that there is something to set aside first.
    if (const auto loaded = load<Account>(accountsFile_.path, accountFromJson))
        accounts_ = *loaded;
    else
        accountsFile_.unreadable = true;
    if (const auto loaded = load<Contact>(contactsFile_.path, contactFromJson))
        contacts_ = *loaded;
    else
        contactsFile_.unreadable = true;

    // Keys made now keep the first keystroke of a suggestion as fast as the others.
    for (const Account& a : accounts_)
        normalized(a.name);
    for (const Contact& c : contacts_)
        normalized(c.name);
}

bool AccountStore::write(StoreFile& file, const QByteArray& bytes)
{
    if (file.unreadable) {
        // What the user had must survive: move it aside rather than overwrite it.
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = file.path + QStringLiteral(".unreadable-") + stamp;
        // rename() replaces an existing target, so a name already taken in the same second gets
        // "-2", then "-3", until one is free.
        for (int n = 2; present(aside); ++n)
            aside = file.path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
        // The entry itself moves, a symbolic link as the link (QFile would follow it).
        if (present(file.path) && ::rename(QFile::encodeName(file.path).constData(),
                                           QFile::encodeName(aside).constData()) != 0)
            return false;
        // Reached only when the old entry was moved or nothing stood there. After a failed rename
        // the flag stays set, so the next save tries the move again instead of overwriting.
        file.unreadable = false;
    }
    return AtomicFile::writePrivate(file.path, bytes);
}

// The result of write() is dropped on purpose of the whole-list format: a later successful save
// also carries every change that an earlier one failed to store.
void AccountStore::saveAccounts()
{
    try {
        write(accountsFile_, encode(accounts_));
    } catch (const JsonError&) {
        // Nothing in an account can fail to encode; keep the change in memory regardless.
    }
}

void AccountStore::saveContacts()
{
    try {
        write(contactsFile_, encode(contacts_));
    } catch (const JsonError&) {
    }
}

Account AccountStore::createAccount(const QString& name)
{
    Account account{QUuid::createUuid(), name.trimmed(), {}};
    accounts_.append(account);
    saveAccounts();
    Q_EMIT accountsChanged();
    return account;
}

void AccountStore::renameAccount(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                                 [&](const Account& a) { return a.id == id; });
    if (it == accounts_.end())
        return;
    it->name = trimmed;
    saveAccounts();
    Q_EMIT accountsChanged();
}

// The people are handled even when no account has this id, so contacts still pointing at an
// account that is gone can be detached or deleted as well.
QList<QUuid> AccountStore::deleteAccount(const QUuid& id, bool keepingContacts)
{
    const bool accountsChange =
        accounts_.removeIf([&](const Account& a) { return a.id == id; }) > 0;

    QList<QUuid> removed;
    bool contactsChange = false;
    if (keepingContacts) {
        for (Contact& contact : contacts_) {
            if (contact.accountID == id) {
                contact.accountID.reset();
                contactsChange = true;
            }
        }
    } else {
        // The ids are gathered before the removal, since afterwards nothing tells which contacts
        // belonged to the account.
        for (const Contact& contact : contacts_) {
            if (contact.accountID == id)
                removed.append(contact.id);
        }
        contactsChange =
            contacts_.removeIf([&](const Contact& c) { return c.accountID == id; }) > 0;
    }

    // Both files are rewritten whatever changed.
    saveAccounts();
    saveContacts();
    // Signals wait until both lists are final; otherwise a slot on accountsChanged() could find
    // contacts that still point at the deleted account.
    if (accountsChange)
        Q_EMIT accountsChanged();
    if (contactsChange)
        Q_EMIT contactsChanged();
    return removed;
}

// The contact is stored and announced before its domain is learned, so contactsChanged() comes
// first and accountsChanged() follows only if the domain was new to the account.
Contact AccountStore::createContact(const QString& name, const std::optional<QString>& email,
                                    const std::optional<QUuid>& accountID)
{
    Contact contact{QUuid::createUuid(), name.trimmed(), trimmedEmail(email), accountID};
    contacts_.append(contact);
    saveContacts();
    Q_EMIT contactsChanged();
    learnDomain(contact.email, accountID);
    return contact;
}

void AccountStore::updateContact(const QUuid& id, const QString& name,
                                 const std::optional<QString>& email,
                                 const std::optional<QUuid>& accountID)
{
    const auto it = std::find_if(contacts_.begin(), contacts_.end(),
                                 [&](const Contact& c) { return c.id == id; });
    if (it == contacts_.end())
        return;
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        it->name = trimmed;
    it->email = trimmedEmail(email);
    it->accountID = accountID;
    // Copied before the signal, because a slot may change the list and leave the iterator invalid.
    const std::optional<QString> stored = it->email;
    saveContacts();
    Q_EMIT contactsChanged();
    learnDomain(stored, accountID);
}

void AccountStore::deleteContact(const QUuid& id)
{
    if (contacts_.removeIf([&](const Contact& c) { return c.id == id; }) == 0)
        return;
    saveContacts();
    Q_EMIT contactsChanged();
}

void AccountStore::learnDomain(const std::optional<QString>& email,
                               const std::optional<QUuid>& accountID)
{
    if (!email || !accountID)
        return;
    const auto learned = domain(*email);
    if (!learned)
        return;
    const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                                 [&](const Account& a) { return a.id == *accountID; });
    if (it == accounts_.end() || it->knownDomains.contains(*learned))
        return;
    it->knownDomains.append(*learned);
    saveAccounts();
    Q_EMIT accountsChanged();
}

std::optional<Account> AccountStore::account(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Account& a : accounts_) {
        if (a.id == *id)
            return a;
    }
    return std::nullopt;
}

std::optional<Contact> AccountStore::contact(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Contact& c : contacts_) {
        if (c.id == *id)
            return c;
    }
    return std::nullopt;
}

// The typed text passes through the same steps as the names, so "Acme, Inc." finds "ACME". It uses
// normalize() directly, as caching it would add an entry for each text typed.
QList<Account> AccountStore::suggestedAccounts(const QString& text, int limit) const
{
    return ranked(accounts_, normalize(text), limit,
                  [this](const Account& a) { return normalized(a.name); });
}

QList<Contact> AccountStore::suggestedContacts(const QString& text,
                                               const std::optional<QUuid>& accountID,
                                               int limit) const
{
    // Narrowed to the account before ranking, so people of other accounts cannot use up the limit.
    QList<Contact> people;
    for (const Contact& c : contacts_) {
        if (!accountID || c.accountID == accountID)
            people.append(c);
    }
    return ranked(people, normalize(text), limit,
                  [this](const Contact& c) { return normalized(c.name); });
}

// The key is the name as stored, so a rename needs no invalidation: the new name gets its own
// entry. The reference points into the hash and may not outlive the next insertion, which is why
// the lambdas above return a copy.
const QString& AccountStore::normalized(const QString& name) const
{
    auto it = normalizedNames_.constFind(name);
    if (it == normalizedNames_.constEnd())
        it = normalizedNames_.insert(name, normalize(name));
    return *it;
}

QString AccountStore::normalize(const QString& name)
{
    // Unicode white space, as the design's regular expressions mean it.
    constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression foreign(QStringLiteral("[^a-z0-9\\s]"), unicode);
    // One pass for all company suffixes: after the step before, every match is a whole run of
    // letters and digits between white space, so removing them one word at a time or all at
    // once gives the same key.
    static const QRegularExpression suffixes(
        QStringLiteral("\\b(?:inc|incorporated|llc|ltd|limited|corp|corporation|co)\\b"), unicode);
    static const QRegularExpression spaces(QStringLiteral("\\s+"), unicode);

    // Lower-casing must come first, since the next pattern would drop capitals. "Müller & Co. KG"
    // becomes "müller & co. kg", then "mller  co kg" as non-ASCII letters and signs go, then
    // "mller   kg" without the suffix, and finally "mller kg".
    QString key = name.toLower();
    key.remove(foreign);
    key.remove(suffixes);
    key.replace(spaces, QStringLiteral(" "));
    // Only single spaces are left as white space.
    while (key.startsWith(u' '))
        key.remove(0, 1);
    while (key.endsWith(u' '))
        key.chop(1);
    return key;
}

std::optional<QString> AccountStore::domain(const QString& email)
{
    // Exactly one "@" with something on each side: "a@@b.com" is no address of b.com.
    const QStringList pieces = email.toLower().split(u'@');
    // "a@@b.com" splits into three pieces and "ann@" into two with the second empty; both give no
    // domain.
    if (pieces.size() != 2 || pieces[0].isEmpty() || pieces[1].isEmpty())
        return std::nullopt;
    return pieces[1];
}

} // namespace quillmere
