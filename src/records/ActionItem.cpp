/*
 * Writes an action item as one JSON object and reads it back. Reading accepts the keys in whatever
 * order they come and checks only after the object has ended that id, text and done were present.
 * Unknown keys are collected with the item and handed to the writer again, so they survive a
 * rewrite.
 */
#include "records/ActionItem.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

namespace quillmere {

// Members in sorted order, as QJsonDocument would write them.
void write(JsonWriter& w, const ActionItem& item)
{
    w.beginObject(item.otherMembers);
    w.member("done", item.done);
    w.member("due", item.due);
    w.member("id", item.id);
    w.member("owner", item.owner);
    w.member("remindersIdentifier", item.remindersIdentifier);
    w.member("text", item.text);
    w.endObject();
}

ActionItem readActionItem(JsonReader& r)
{
    // Collected as optionals rather than straight into an ActionItem, whose defaults, a fresh id
    // and done as false, would hide a missing member.
    std::optional<QUuid> id;
    std::optional<QString> text, owner, due, remindersIdentifier;
    std::optional<bool> done;
    OtherMembers others;
    r.readObject("actionItems", [&](QByteArrayView key) {
        if (key == "id")
            id = r.optionalUuid(key);
        else if (key == "text")
            text = r.optionalString(key);
        else if (key == "owner")
            owner = r.optionalString(key);
        else if (key == "due")
            due = r.optionalString(key);
        else if (key == "done")
            done = r.optionalBool(key);
        else if (key == "remindersIdentifier")
            remindersIdentifier = r.optionalString(key);
        else
            r.readOtherMember(key, others);
    });
    return ActionItem{requiredMember(id, "id"),
                      requiredMember(std::move(text), "text"),
                      std::move(owner),
                      std::move(due),
                      requiredMember(done, "done"),
                      std::move(remindersIdentifier),
                      std::move(others)};
}

} // namespace quillmere
