#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// A person, usually at one of the accounts.
struct Contact
{
    QUuid id;
    QString name;                   // stored trimmed
    std::optional<QString> email;   // as typed, trimmed; never empty
    std::optional<QUuid> accountID; // not checked against the accounts

    friend bool operator==(const Contact&, const Contact&) = default;
};

QJsonObject toJson(const Contact& contact);
Contact contactFromJson(const QJsonObject& object); // throws JsonError

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::Contact)
