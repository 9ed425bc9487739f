#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// A follow-up found in a call.
struct ActionItem
{
    QUuid id = QUuid::createUuid();
    QString text;
    std::optional<QString> owner;
    std::optional<QString> due; // free text, as the model wrote it
    bool done = false;
    std::optional<QString> remindersIdentifier; // set once the item was sent to the reminders list
};

QJsonObject toJson(const ActionItem& item);
ActionItem actionItemFromJson(const QJsonObject& object); // throws JsonError

} // namespace quillmere
