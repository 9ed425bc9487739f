#pragma once

#include "records/OtherMembers.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

class JsonReader;
class JsonWriter;

// The sales-pack notes of one meeting.
struct DealNotes
{
    std::optional<QString> need;
    std::optional<QString> budget;
    std::optional<QString> timeline;
    QStringList decisionMakers;
    QStringList competitors;
    QStringList objections;
    std::optional<QString> nextStep;
    // Members written by a newer version, written back unchanged.
    OtherMembers otherMembers{};

    // Nothing sales-specific came up: every text absent or empty (not trimmed), every list empty.
    bool isEmpty() const;

    friend bool operator==(const DealNotes&, const DealNotes&) = default;
};

// As a meeting file holds them: one object, the three lists required, the texts optional.
void write(JsonWriter& writer, const DealNotes& notes);
DealNotes readDealNotes(JsonReader& reader); // throws JsonError

} // namespace quillmere
