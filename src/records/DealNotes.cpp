/*
 * Reads and writes the sales notes inside a meeting file and tells whether they hold anything.
 * Reading sorts members by name into the notes, keeps unknown ones for write to put back, and
 * checks the three lists last.
 */
#include "records/DealNotes.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

namespace quillmere {

bool DealNotes::isEmpty() const
{
    // No trimming: a single space counts as content. Unknown members are not looked at, so notes
    // holding nothing else count as empty.
    const auto blank = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    return blank(need) && blank(budget) && blank(timeline) && blank(nextStep) &&
           decisionMakers.isEmpty() && competitors.isEmpty() && objections.isEmpty();
}

// Members in sorted order, as QJsonDocument would write them.
void write(JsonWriter& w, const DealNotes& notes)
{
    w.beginObject(notes.otherMembers);
    w.member("budget", notes.budget);
    w.member("competitors", notes.competitors);
    w.member("decisionMakers", notes.decisionMakers);
    w.member("need", notes.need);
    w.member("nextStep", notes.nextStep);
    w.member("objections", notes.objections);
    w.member("timeline", notes.timeline);
    w.endObject();
}

DealNotes readDealNotes(JsonReader& r)
{
    DealNotes notes;
    // Held apart from the notes so that a missing list, which is an error, differs from an empty
    // one, which is valid.
    std::optional<QStringList> decisionMakers, competitors, objections;
    r.readObject("dealNotes", [&](QByteArrayView key) {
        if (key == "need")
            notes.need = r.optionalString(key);
        else if (key == "budget")
            notes.budget = r.optionalString(key);
        else if (key == "timeline")
            notes.timeline = r.optionalString(key);
        else if (key == "decisionMakers")
            decisionMakers = r.optionalStringArray(key);
        else if (key == "competitors")
            competitors = r.optionalStringArray(key);
        else if (key == "objections")
            objections = r.optionalStringArray(key);
        else if (key == "nextStep")
            notes.nextStep = r.optionalString(key);
        else
            r.readOtherMember(key, notes.otherMembers);
    });
    // Only now is it known that no further member can supply a list.
    notes.decisionMakers = requiredMember(std::move(decisionMakers), "decisionMakers");
    notes.competitors = requiredMember(std::move(competitors), "competitors");
    notes.objections = requiredMember(std::move(objections), "objections");
    return notes;
}

} // namespace quillmere
