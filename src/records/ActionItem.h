#pragma once

#include "records/OtherMembers.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

class JsonReader;
class JsonWriter;

// A follow-up found in a call.
struct ActionItem
{
    QUuid id = QUuid::createUuid();
    QString text;
    std::optional<QString> owner;
    std::optional<QString> due; // free text, as the model wrote it
    bool done = false;
    std::optional<QString> remindersIdentifier; // set once the item was sent to the reminders list
    // Members written by a newer version, written back unchanged.
    OtherMembers otherMembers{};
};

// As a meeting file holds it: one object, absent optionals left out.
void write(JsonWriter& writer, const ActionItem& item);
ActionItem readActionItem(JsonReader& reader); // throws JsonError

} // namespace quillmere
