#pragma once

#include "records/Account.h"
#include "records/Contact.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// The user's directory of accounts and people, kept in "accounts.json" and "contacts.json" in
// the Quillmere data folder. Every change rewrites the changed list's file at once (atomically);
// a failed write keeps the change in memory for the next save. A file that exists but cannot be
// read starts its list empty and is renamed aside before the first write replaces it.
// Main thread only.
class AccountStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::Account> accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(QList<quillmere::Contact> contacts READ contacts NOTIFY contactsChanged)

public:
    // Loads both files.
    explicit AccountStore(QObject* parent = nullptr);

    const QList<Account>& accounts() const { return accounts_; }
    const QList<Contact>& contacts() const { return contacts_; }

    // Empty and duplicate names are accepted.
    Account createAccount(const QString& name);
    // A blank name or an unknown id changes nothing.
    void renameAccount(const QUuid& id, const QString& name);
    // Detaches the account's people, or deletes them and returns their ids in list order.
    QList<QUuid> deleteAccount(const QUuid& id, bool keepingContacts);

    Contact createContact(const QString& name, const std::optional<QString>& email,
                          const std::optional<QUuid>& accountID);
    // A blank name keeps the old one; e-mail and account are always replaced.
    void updateContact(const QUuid& id, const QString& name, const std::optional<QString>& email,
                       const std::optional<QUuid>& accountID);
    void deleteContact(const QUuid& id);

    std::optional<Account> account(const std::optional<QUuid>& id) const;
    std::optional<Contact> contact(const std::optional<QUuid>& id) const;

    // Best matches for typed text: equal names first, then names containing or contained in it,
    // each group in stored order. People are matched by name, within one account if given.
    QList<Account> suggestedAccounts(const QString& text, int limit) const;
    QList<Contact> suggestedContacts(const QString& text, const std::optional<QUuid>& accountID,
                                     int limit) const;

    // The comparison key of a company or person name: lower case, ASCII letters, digits and
    // single spaces, without company suffixes ("Acme Corp." and "ACME, Inc" both give "acme").
    static QString normalize(const QString& name);
    // The lower-case domain of a plain "name@domain" address.
    static std::optional<QString> domain(const QString& email);

Q_SIGNALS:
    void accountsChanged();
    void contactsChanged();

private:
    struct StoreFile
    {
        QString path;
        bool unreadable = false; // set aside before the first write
    };

    void saveAccounts();
    void saveContacts();
    bool write(StoreFile& file, const QByteArray& bytes);
    void learnDomain(const std::optional<QString>& email, const std::optional<QUuid>& accountID);
    const QString& normalized(const QString& name) const;

    QList<Account> accounts_;
    QList<Contact> contacts_;
    StoreFile accountsFile_;
    StoreFile contactsFile_;
    // Suggestions run on every keystroke; names are normalized once, those loaded at start.
    mutable QHash<QString, QString> normalizedNames_;
};

} // namespace quillmere
