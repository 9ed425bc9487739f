#include "records/MeetingSummary.h"

#include "records/JsonConventions.h"

#include <QJsonArray>

namespace quillmere {

QJsonObject toJson(const MeetingSummary& summary)
{
    QJsonArray actionItems;
    for (const ActionItem& item : summary.actionItems)
        actionItems.append(toJson(item));
    QJsonArray extractedFacts;
    for (const ExtractedFact& fact : summary.extractedFacts)
        extractedFacts.append(toJson(fact));
    QJsonObject object{
        {QStringLiteral("summary"), summary.summary},
        {QStringLiteral("actionItems"), actionItems},
        {QStringLiteral("extractedFacts"), extractedFacts},
    };
    if (summary.dealNotes)
        object.insert(QStringLiteral("dealNotes"), toJson(*summary.dealNotes));
    return object;
}

MeetingSummary meetingSummaryFromJson(const QJsonObject& object)
{
    MeetingSummary summary;
    summary.summary = Json::requireString(object, QStringLiteral("summary"));
    const QString actionItemsKey = QStringLiteral("actionItems");
    for (const QJsonValue& element : Json::requireArray(object, actionItemsKey))
        summary.actionItems.append(
            actionItemFromJson(Json::objectElement(element, actionItemsKey)));
    const QString factsKey = QStringLiteral("extractedFacts");
    for (const QJsonValue& element : Json::requireArray(object, factsKey))
        summary.extractedFacts.append(
            extractedFactFromJson(Json::objectElement(element, factsKey)));
    if (const auto notes = Json::optionalObject(object, QStringLiteral("dealNotes")))
        summary.dealNotes = dealNotesFromJson(*notes);
    return summary;
}

} // namespace quillmere
