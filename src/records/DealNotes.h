#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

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

    // Nothing sales-specific came up: every text absent or empty (not trimmed), every list empty.
    bool isEmpty() const;

    friend bool operator==(const DealNotes&, const DealNotes&) = default;
};

QJsonObject toJson(const DealNotes& notes);
// Throws JsonError: the three lists are required, the strings optional.
DealNotes dealNotesFromJson(const QJsonObject& object);

} // namespace quillmere
