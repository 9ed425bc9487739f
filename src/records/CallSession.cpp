/*
 * Turns a call record into the JSON bytes of a meeting file and back, and builds the record a new
 * call starts with. Encoding runs a JsonWriter over the record once, handing the status, the
 * summary and each transcript turn to write overloads of their own. Decoding takes members from a
 * JsonReader in whatever order they come, and looks for missing required ones only once the object
 * has ended. Both directions rely on one table of status names. A decoding error leaves as an
 * exception, so the caller gets a whole record or none.
 */
#include "records/CallSession.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

#include <QStringList>

namespace quillmere {

namespace {

using Kind = CallSession::Status::Kind;

// Position links a name to its Kind: write looks the name up by int(kind), and readStatus casts
// the index back. "queued" stands at 2, the value of Kind::queued, so a Kind added or moved needs
// the same change here.
const QStringList& caseNames()
{
    // In the order of Kind.
    static const QStringList names{
        QStringLiteral("recording"),  QStringLiteral("paused"), QStringLiteral("queued"),
        QStringLiteral("processing"), QStringLiteral("done"),   QStringLiteral("failed"),
    };
    return names;
}

// The status of a case without payload.
CallSession::Status plainStatus(Kind kind)
{
    switch (kind) {
    case Kind::recording:
        return CallSession::Status::recording();
    case Kind::paused:
        return CallSession::Status::paused();
    case Kind::queued:
        return CallSession::Status::queued();
    case Kind::processing:
        return CallSession::Status::processing();
    // A failed status needs its message, so readStatus returns it before calling here. Of these
    // two only done arrives, and it gets the return below.
    case Kind::done:
    case Kind::failed:
        break;
    }
    return CallSession::Status::done();
}

// An enumeration case is {"case": {}}, or {"case": {"_0": payload}} for one with a payload.
void write(JsonWriter& w, const CallSession::Status& status)
{
    w.beginObject();
    // The Latin-1 copy lives until the end of this statement, long enough for key() to use the
    // view. The case names are plain ASCII, so the conversion loses nothing.
    w.key(QLatin1StringView(caseNames().at(int(status.kind())).toLatin1()));
    w.beginObject();
    // The kind decides, not the text: a failure with an empty message still gets its "_0", because
    // readStatus requires one.
    if (status.kind() == Kind::failed)
        w.member("_0", status.message());
    w.endObject();
    w.endObject();
}

// Members that name no case are ignored; exactly one case must be present.
CallSession::Status readStatus(JsonReader& r)
{
    // Distinct case indexes in order of first appearance. They are collected rather than acted on
    // at once, since a second case may still follow and make the status invalid.
    QList<int> cases;
    std::optional<QString> message;
    r.readObject("status", [&](QByteArrayView name) {
        // By its bytes: a name that only looks like a case (a leading byte-order mark) is none.
        const int index = caseNames().indexOf(QLatin1StringView(name.data(), name.size()));
        if (index < 0) {
            r.skipValue();
            return;
        }
        if (!cases.contains(index))
            cases.append(index);
        // A repeated name counts once, with its last body, as in any JSON object.
        if (Kind(index) == Kind::failed)
            message.reset();
        // "_0" means something only inside a failed body; in the body of another case it is
        // skipped like an unknown member.
        const bool isObject = r.readObject(name, [&](QByteArrayView member) {
            if (Kind(index) == Kind::failed && member == "_0")
                message = r.optionalString(member);
            else
                r.skipValue();
        });
        if (!isObject)
            JsonReader::typeMismatch(name, "an object");
    });
    // An empty object gives 0 cases, and {"done": {}, "paused": {}} gives 2; both are refused.
    // {"done": {}, "later": 1} gives 1 and reads as done.
    if (cases.size() != 1)
        throw JsonError(QStringLiteral("Invalid number of keys found, expected one."));
    const Kind kind = Kind(cases.first());
    if (kind == Kind::failed)
        return CallSession::Status::failed(requiredMember(std::move(message), "_0"));
    return plainStatus(kind);
}

// Members in sorted order, as QJsonDocument would write them.
void write(JsonWriter& w, const CallSession& s)
{
    // Unknown members kept by readCallSession go back out through beginObject. A member added
    // below has to take its sorted place, or the order of the file changes.
    w.beginObject(s.otherMembers);
    w.member("accountID", s.accountID);
    w.member("contactID", s.contactID);
    w.member("deviceSwitchMarkers", s.deviceSwitchMarkers);
    w.member("diarizationDegraded", s.diarizationDegraded);
    w.member("finalTalkFraction", s.finalTalkFraction);
    w.member("id", s.id);
    // The key is written only together with a value, since a key on its own would break the JSON.
    if (s.meetingSummary) {
        w.key(QLatin1StringView("meetingSummary"));
        write(w, *s.meetingSummary);
    }
    // Written even when there are no turns, as an empty array, because readCallSession requires
    // the member.
    w.key(QLatin1StringView("mergedTranscript"));
    w.beginArray();
    for (const TranscriptTurn& turn : s.mergedTranscript)
        write(w, turn);
    w.endArray();
    w.member("notes", s.notes);
    w.member("pauseMarkers", s.pauseMarkers);
    w.member("pausedAt", s.pausedAt);
    w.member("sessionDirectory", s.sessionDirectory);
    w.member("startedAt", s.startedAt);
    w.key(QLatin1StringView("status"));
    write(w, s.status);
    w.member("summaryFailed", s.summaryFailed);
    w.member("summaryOnly", s.summaryOnly);
    w.member("themLanguage", s.themLanguage);
    w.member("themRecordingURL", s.themRecordingURL);
    w.member("themStartedAt", s.themStartedAt);
    w.member("title", s.title);
    w.member("totalPausedDuration", s.totalPausedDuration);
    w.member("transcriptionDegraded", s.transcriptionDegraded);
    w.member("youLanguage", s.youLanguage);
    w.member("youRecordingURL", s.youRecordingURL);
    w.member("youStartedAt", s.youStartedAt);
    w.endObject();
}

// Required members present, non-null and typed; optional members absent or null mean no value;
// other members kept as they are.
CallSession readCallSession(JsonReader& r)
{
    // Required members are gathered in optionals, so that a missing one can be told from a real 0,
    // false or empty text. Optional members go straight into the record, where having no value is
    // a normal state.
    CallSession s;
    std::optional<QUuid> id;
    std::optional<double> startedAt, totalPausedDuration;
    std::optional<CallSession::Status> status;
    std::optional<QString> title, notes;
    std::optional<QUrl> sessionDirectory, youRecordingURL, themRecordingURL;
    std::optional<QList<double>> pauseMarkers, deviceSwitchMarkers;
    std::optional<Transcript> transcript;
    std::optional<bool> diarizationDegraded, transcriptionDegraded, summaryFailed;
    // Checked up front because the result of readObject below is not looked at; readStatus uses
    // that result to notice a value that is no object.
    if (r.peek() != JsonReader::Type::object)
        throw JsonError(QStringLiteral("Expected a JSON object."));
    // A repeated name assigns again, so for the members named here the last one counts. The names
    // must keep in step with write above: one that is written but not listed here would land in
    // otherMembers instead of its field.
    r.readObject("", [&](QByteArrayView key) {
        if (key == "id")
            id = r.optionalUuid(key);
        else if (key == "startedAt")
            startedAt = r.optionalNumber(key);
        else if (key == "status")
            status = r.optionalRecord(key, readStatus);
        else if (key == "title")
            title = r.optionalString(key);
        else if (key == "sessionDirectory")
            sessionDirectory = r.optionalUrl(key);
        else if (key == "youRecordingURL")
            youRecordingURL = r.optionalUrl(key);
        else if (key == "themRecordingURL")
            themRecordingURL = r.optionalUrl(key);
        else if (key == "youStartedAt")
            s.youStartedAt = r.optionalNumber(key);
        else if (key == "themStartedAt")
            s.themStartedAt = r.optionalNumber(key);
        else if (key == "pausedAt")
            s.pausedAt = r.optionalNumber(key);
        else if (key == "totalPausedDuration")
            totalPausedDuration = r.optionalNumber(key);
        else if (key == "pauseMarkers")
            pauseMarkers = r.optionalNumberArray(key);
        else if (key == "deviceSwitchMarkers")
            deviceSwitchMarkers = r.optionalNumberArray(key);
        else if (key == "mergedTranscript")
            transcript = Transcript::read(r, key);
        else if (key == "finalTalkFraction")
            s.finalTalkFraction = r.optionalNumber(key);
        else if (key == "youLanguage")
            s.youLanguage = r.optionalString(key);
        else if (key == "themLanguage")
            s.themLanguage = r.optionalString(key);
        else if (key == "diarizationDegraded")
            diarizationDegraded = r.optionalBool(key);
        else if (key == "transcriptionDegraded")
            transcriptionDegraded = r.optionalBool(key);
        else if (key == "meetingSummary")
            s.meetingSummary = r.optionalRecord(key, readMeetingSummary);
        else if (key == "summaryFailed")
            summaryFailed = r.optionalBool(key);
        else if (key == "notes")
            notes = r.optionalString(key);
        else if (key == "accountID")
            s.accountID = r.optionalUuid(key);
        else if (key == "contactID")
            s.contactID = r.optionalUuid(key);
        else if (key == "summaryOnly")
            s.summaryOnly = r.optionalBool(key);
        else
            r.readOtherMember(key, s.otherMembers);
    });
    // These checks wait for the end of the object because members may come in any order. When
    // several are missing, the first in this sequence is the one reported. summaryOnly is not
    // among them, so older files without it still load.
    s.id = requiredMember(id, "id");
    s.startedAt = requiredMember(startedAt, "startedAt");
    s.status = requiredMember(std::move(status), "status");
    s.title = requiredMember(std::move(title), "title");
    s.sessionDirectory = requiredMember(std::move(sessionDirectory), "sessionDirectory");
    s.youRecordingURL = requiredMember(std::move(youRecordingURL), "youRecordingURL");
    s.themRecordingURL = requiredMember(std::move(themRecordingURL), "themRecordingURL");
    s.totalPausedDuration = requiredMember(totalPausedDuration, "totalPausedDuration");
    s.pauseMarkers = requiredMember(std::move(pauseMarkers), "pauseMarkers");
    s.deviceSwitchMarkers = requiredMember(std::move(deviceSwitchMarkers), "deviceSwitchMarkers");
    s.mergedTranscript = requiredMember(std::move(transcript), "mergedTranscript");
    s.diarizationDegraded = requiredMember(diarizationDegraded, "diarizationDegraded");
    s.transcriptionDegraded = requiredMember(transcriptionDegraded, "transcriptionDegraded");
    s.summaryFailed = requiredMember(summaryFailed, "summaryFailed");
    s.notes = requiredMember(std::move(notes), "notes");
    return s;
}

} // namespace

CallSession CallSession::makeNew(const QUuid& id, const QUrl& sessionDirectory,
                                 const QUrl& youRecordingURL, const QUrl& themRecordingURL,
                                 bool summaryOnly, double startedAt)
{
    // Whatever is not set here keeps its default: empty title, notes, markers and transcript, no
    // paused time, all degraded and failed flags false. Those defaults are values too, so the
    // record can be encoded at once and read back without a missing member.
    CallSession session;
    session.id = id;
    session.startedAt = startedAt;
    session.status = Status::recording();
    session.sessionDirectory = sessionDirectory;
    session.youRecordingURL = youRecordingURL;
    session.themRecordingURL = themRecordingURL;
    // Set even when false, which keeps a record made here distinct from one read from a file
    // without the member.
    session.summaryOnly = summaryOnly;
    return session;
}

QByteArray encodeCallSession(const CallSession& session)
{
    JsonWriter writer;
    write(writer, session);
    return writer.bytes();
}

CallSession decodeCallSession(const QByteArray& bytes)
{
    JsonReader reader(bytes);
    CallSession session = readCallSession(reader);
    // Runs after the whole record is read and before it is returned, so an error raised here keeps
    // the record from the caller.
    reader.finish();
    return session;
}

} // namespace quillmere
