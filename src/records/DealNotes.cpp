#include "records/DealNotes.h"

#include "records/JsonConventions.h"

namespace quillmere {

bool DealNotes::isEmpty() const
{
    const auto blank = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    return blank(need) && blank(budget) && blank(timeline) && blank(nextStep) &&
           decisionMakers.isEmpty() && competitors.isEmpty() && objections.isEmpty();
}

QJsonObject toJson(const DealNotes& notes)
{
    QJsonObject object;
    Json::insertOptional(object, QStringLiteral("need"), notes.need);
    Json::insertOptional(object, QStringLiteral("budget"), notes.budget);
    Json::insertOptional(object, QStringLiteral("timeline"), notes.timeline);
    object.insert(QStringLiteral("decisionMakers"), Json::fromStringList(notes.decisionMakers));
    object.insert(QStringLiteral("competitors"), Json::fromStringList(notes.competitors));
    object.insert(QStringLiteral("objections"), Json::fromStringList(notes.objections));
    Json::insertOptional(object, QStringLiteral("nextStep"), notes.nextStep);
    return object;
}

DealNotes dealNotesFromJson(const QJsonObject& object)
{
    DealNotes notes;
    notes.need = Json::optionalString(object, QStringLiteral("need"));
    notes.budget = Json::optionalString(object, QStringLiteral("budget"));
    notes.timeline = Json::optionalString(object, QStringLiteral("timeline"));
    notes.decisionMakers = Json::requireStringArray(object, QStringLiteral("decisionMakers"));
    notes.competitors = Json::requireStringArray(object, QStringLiteral("competitors"));
    notes.objections = Json::requireStringArray(object, QStringLiteral("objections"));
    notes.nextStep = Json::optionalString(object, QStringLiteral("nextStep"));
    return notes;
}

} // namespace quillmere
