#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace quillmere {

// A company the user sells to.
struct Account
{
    QUuid id;
    QString name;             // stored trimmed
    QStringList knownDomains; // lower-case e-mail domains learned from its people, in that order

    friend bool operator==(const Account&, const Account&) = default;
};

QJsonObject toJson(const Account& account);
Account accountFromJson(const QJsonObject& object); // throws JsonError

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::Account)
