#include "records/CallSession.h"

#include "records/JsonConventions.h"
#include "records/JsonReader.h"
#include "records/JsonWriter.h"

#include <QJsonArray>
#include <QSet>

namespace quillmere {

namespace {

using Kind = CallSession::Status::Kind;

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
    case Kind::done:
    case Kind::failed:
        break;
    }
    return CallSession::Status::done();
}

QJsonArray fromNumbers(const QList<double>& numbers)
{
    QJsonArray array;
    for (double number : numbers)
        array.append(number);
    return array;
}

QList<double> numbers(const QJsonObject& object, const QString& key)
{
    QList<double> list;
    for (const QJsonValue& element : Json::requireArray(object, key))
        list.append(Json::numberElement(element, key));
    return list;
}

// The meeting file is encoded on every edit of any meeting, for every meeting, so it is
// written straight to bytes rather than through QJsonObject. Keys go in sorted order, which
// makes the bytes equal to QJsonDocument's for toJson() of the same record.
void member(JsonWriter& w, const char* name, const QString& text)
{
    w.key(QLatin1StringView(name));
    w.value(text);
}

template <typename T> void member(JsonWriter& w, const char* name, const T& value)
{
    w.key(QLatin1StringView(name));
    w.value(value);
}

template <typename T>
void optionalMember(JsonWriter& w, const char* name, const std::optional<T>& value)
{
    if (value)
        member(w, name, *value);
}

void stringArray(JsonWriter& w, const char* name, const QStringList& list)
{
    w.key(QLatin1StringView(name));
    w.beginArray();
    for (const QString& text : list)
        w.value(text);
    w.endArray();
}

void numberArray(JsonWriter& w, const char* name, const QList<double>& list)
{
    w.key(QLatin1StringView(name));
    w.beginArray();
    for (double number : list)
        w.value(number);
    w.endArray();
}

void write(JsonWriter& w, const CallSession::Status& status)
{
    w.beginObject();
    w.key(QLatin1StringView(caseNames().at(int(status.kind())).toLatin1()));
    w.beginObject();
    if (status.kind() == Kind::failed)
        member(w, "_0", status.message());
    w.endObject();
    w.endObject();
}

void write(JsonWriter& w, const DealNotes& notes)
{
    w.beginObject();
    optionalMember(w, "budget", notes.budget);
    stringArray(w, "competitors", notes.competitors);
    stringArray(w, "decisionMakers", notes.decisionMakers);
    optionalMember(w, "need", notes.need);
    optionalMember(w, "nextStep", notes.nextStep);
    stringArray(w, "objections", notes.objections);
    optionalMember(w, "timeline", notes.timeline);
    w.endObject();
}

void write(JsonWriter& w, const MeetingSummary& summary)
{
    w.beginObject();
    w.key(QLatin1StringView("actionItems"));
    w.beginArray();
    for (const ActionItem& item : summary.actionItems) {
        w.beginObject();
        member(w, "done", item.done);
        optionalMember(w, "due", item.due);
        member(w, "id", item.id);
        optionalMember(w, "owner", item.owner);
        optionalMember(w, "remindersIdentifier", item.remindersIdentifier);
        member(w, "text", item.text);
        w.endObject();
    }
    w.endArray();
    if (summary.dealNotes) {
        w.key(QLatin1StringView("dealNotes"));
        write(w, *summary.dealNotes);
    }
    w.key(QLatin1StringView("extractedFacts"));
    w.beginArray();
    for (const ExtractedFact& fact : summary.extractedFacts) {
        w.beginObject();
        member(w, "confirmed", fact.confirmed);
        member(w, "id", fact.id);
        member(w, "text", fact.text);
        w.endObject();
    }
    w.endArray();
    member(w, "summary", summary.summary);
    w.endObject();
}

void write(JsonWriter& w, const TranscriptTurn& turn)
{
    w.beginObject();
    member(w, "end", turn.end);
    member(w, "id", turn.id);
    member(w, "speaker", turn.speaker);
    member(w, "start", turn.start);
    member(w, "text", turn.text);
    w.endObject();
}

void write(JsonWriter& w, const CallSession& s)
{
    w.beginObject();
    optionalMember(w, "accountID", s.accountID);
    optionalMember(w, "contactID", s.contactID);
    numberArray(w, "deviceSwitchMarkers", s.deviceSwitchMarkers);
    member(w, "diarizationDegraded", s.diarizationDegraded);
    optionalMember(w, "finalTalkFraction", s.finalTalkFraction);
    member(w, "id", s.id);
    if (s.meetingSummary) {
        w.key(QLatin1StringView("meetingSummary"));
        write(w, *s.meetingSummary);
    }
    w.key(QLatin1StringView("mergedTranscript"));
    w.beginArray();
    for (const TranscriptTurn& turn : s.mergedTranscript)
        write(w, turn);
    w.endArray();
    member(w, "notes", s.notes);
    numberArray(w, "pauseMarkers", s.pauseMarkers);
    optionalMember(w, "pausedAt", s.pausedAt);
    member(w, "sessionDirectory", s.sessionDirectory);
    member(w, "startedAt", s.startedAt);
    w.key(QLatin1StringView("status"));
    write(w, s.status);
    member(w, "summaryFailed", s.summaryFailed);
    optionalMember(w, "summaryOnly", s.summaryOnly);
    optionalMember(w, "themLanguage", s.themLanguage);
    member(w, "themRecordingURL", s.themRecordingURL);
    optionalMember(w, "themStartedAt", s.themStartedAt);
    member(w, "title", s.title);
    member(w, "totalPausedDuration", s.totalPausedDuration);
    member(w, "transcriptionDegraded", s.transcriptionDegraded);
    optionalMember(w, "youLanguage", s.youLanguage);
    member(w, "youRecordingURL", s.youRecordingURL);
    optionalMember(w, "youStartedAt", s.youStartedAt);
    w.endObject();
}

// Meeting files are read in bulk at start-up, so they are decoded straight from the bytes with
// the same rules as callSessionFromJson(): required members present, non-null and typed;
// optional members absent or null mean no value; other members ignored.
using Type = JsonReader::Type;

[[noreturn]] void typeMismatch(QByteArrayView key, const char* expected)
{
    throw JsonError(QStringLiteral("Expected %1 for key \"%2\".")
                        .arg(QLatin1String(expected), QString::fromUtf8(key)));
}

template <typename T> T required(const std::optional<T>& value, const char* key)
{
    if (!value)
        throw JsonError(
            QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
    return *value;
}

bool readNull(JsonReader& r)
{
    if (r.peek() != Type::null)
        return false;
    r.readNull();
    return true;
}

std::optional<QString> readString(JsonReader& r, QByteArrayView key)
{
    if (readNull(r))
        return std::nullopt;
    if (r.peek() != Type::string)
        typeMismatch(key, "a string");
    return r.readString();
}

std::optional<double> readNumber(JsonReader& r, QByteArrayView key)
{
    if (readNull(r))
        return std::nullopt;
    if (r.peek() != Type::number)
        typeMismatch(key, "a number");
    return r.readNumber();
}

std::optional<bool> readBool(JsonReader& r, QByteArrayView key)
{
    if (readNull(r))
        return std::nullopt;
    if (r.peek() != Type::boolean)
        typeMismatch(key, "a Boolean");
    return r.readBool();
}

std::optional<QUuid> readUuid(JsonReader& r, QByteArrayView key)
{
    if (readNull(r))
        return std::nullopt;
    if (r.peek() != Type::string)
        typeMismatch(key, "a string");
    const auto id = Json::parseUuid(r.readStringBytes());
    if (!id)
        throw JsonError(QStringLiteral("Attempted to decode UUID from invalid UUID string "
                                       "(key \"%1\").")
                            .arg(QString::fromUtf8(key)));
    return id;
}

std::optional<QUrl> readUrl(JsonReader& r, QByteArrayView key)
{
    const auto text = readString(r, key);
    if (!text)
        return std::nullopt;
    const auto url = Json::parseUrl(*text);
    if (!url)
        throw JsonError(
            QStringLiteral("Invalid URL string (key \"%1\").").arg(QString::fromUtf8(key)));
    return url;
}

// Calls `element` for each element of a required or optional array; false when null.
template <typename F> bool readArray(JsonReader& r, QByteArrayView key, F element)
{
    if (readNull(r))
        return false;
    if (r.peek() != Type::array)
        typeMismatch(key, "an array");
    r.beginArray();
    while (r.nextElement())
        element();
    return true;
}

template <typename F> bool readObject(JsonReader& r, QByteArrayView key, F member)
{
    if (readNull(r))
        return false;
    if (r.peek() != Type::object)
        typeMismatch(key, "an object");
    r.beginObject();
    QByteArrayView name;
    while (r.nextKey(name))
        member(name);
    return true;
}

std::optional<QStringList> readStringArray(JsonReader& r, QByteArrayView key)
{
    QStringList list;
    const bool present = readArray(r, key, [&] {
        if (r.peek() != Type::string)
            typeMismatch(key, "an array of strings");
        list.append(r.readString());
    });
    return present ? std::optional(list) : std::nullopt;
}

std::optional<QList<double>> readNumberArray(JsonReader& r, QByteArrayView key)
{
    QList<double> list;
    const bool present = readArray(r, key, [&] {
        if (r.peek() != Type::number)
            typeMismatch(key, "an array of numbers");
        list.append(r.readNumber());
    });
    return present ? std::optional(list) : std::nullopt;
}

// Reads the elements of an array of objects with `decode`, which reads one object.
template <typename T, typename Decode>
std::optional<QList<T>> readObjectArray(JsonReader& r, QByteArrayView key, Decode decode)
{
    QList<T> list;
    const bool present = readArray(r, key, [&] {
        if (r.peek() != Type::object)
            typeMismatch(key, "an array of objects");
        list.append(decode(r));
    });
    return present ? std::optional(list) : std::nullopt;
}

TranscriptTurn readTurn(JsonReader& r)
{
    std::optional<QUuid> id;
    std::optional<QString> speaker, text;
    std::optional<double> start, end;
    readObject(r, "turn", [&](QByteArrayView key) {
        if (key == "id")
            id = readUuid(r, key);
        else if (key == "speaker")
            speaker = readString(r, key);
        else if (key == "text")
            text = readString(r, key);
        else if (key == "start")
            start = readNumber(r, key);
        else if (key == "end")
            end = readNumber(r, key);
        else
            r.skipValue();
    });
    return TranscriptTurn{required(id, "id"), required(speaker, "speaker"), required(text, "text"),
                          required(start, "start"), required(end, "end")};
}

ActionItem readActionItem(JsonReader& r)
{
    std::optional<QUuid> id;
    std::optional<QString> text, owner, due, remindersIdentifier;
    std::optional<bool> done;
    readObject(r, "actionItems", [&](QByteArrayView key) {
        if (key == "id")
            id = readUuid(r, key);
        else if (key == "text")
            text = readString(r, key);
        else if (key == "owner")
            owner = readString(r, key);
        else if (key == "due")
            due = readString(r, key);
        else if (key == "done")
            done = readBool(r, key);
        else if (key == "remindersIdentifier")
            remindersIdentifier = readString(r, key);
        else
            r.skipValue();
    });
    return ActionItem{required(id, "id"),     required(text, "text"), owner, due,
                      required(done, "done"), remindersIdentifier};
}

ExtractedFact readFact(JsonReader& r)
{
    std::optional<QUuid> id;
    std::optional<QString> text;
    std::optional<bool> confirmed;
    readObject(r, "extractedFacts", [&](QByteArrayView key) {
        if (key == "id")
            id = readUuid(r, key);
        else if (key == "text")
            text = readString(r, key);
        else if (key == "confirmed")
            confirmed = readBool(r, key);
        else
            r.skipValue();
    });
    return ExtractedFact{required(id, "id"), required(text, "text"),
                         required(confirmed, "confirmed")};
}

std::optional<DealNotes> readDealNotes(JsonReader& r, QByteArrayView key)
{
    DealNotes notes;
    std::optional<QStringList> decisionMakers, competitors, objections;
    const bool present = readObject(r, key, [&](QByteArrayView name) {
        if (name == "need")
            notes.need = readString(r, name);
        else if (name == "budget")
            notes.budget = readString(r, name);
        else if (name == "timeline")
            notes.timeline = readString(r, name);
        else if (name == "decisionMakers")
            decisionMakers = readStringArray(r, name);
        else if (name == "competitors")
            competitors = readStringArray(r, name);
        else if (name == "objections")
            objections = readStringArray(r, name);
        else if (name == "nextStep")
            notes.nextStep = readString(r, name);
        else
            r.skipValue();
    });
    if (!present)
        return std::nullopt;
    notes.decisionMakers = required(decisionMakers, "decisionMakers");
    notes.competitors = required(competitors, "competitors");
    notes.objections = required(objections, "objections");
    return notes;
}

std::optional<MeetingSummary> readSummary(JsonReader& r, QByteArrayView key)
{
    MeetingSummary summary;
    std::optional<QString> text;
    std::optional<QList<ActionItem>> actionItems;
    std::optional<QList<ExtractedFact>> facts;
    const bool present = readObject(r, key, [&](QByteArrayView name) {
        if (name == "summary")
            text = readString(r, name);
        else if (name == "actionItems")
            actionItems = readObjectArray<ActionItem>(r, name, readActionItem);
        else if (name == "extractedFacts")
            facts = readObjectArray<ExtractedFact>(r, name, readFact);
        else if (name == "dealNotes")
            summary.dealNotes = readDealNotes(r, name);
        else
            r.skipValue();
    });
    if (!present)
        return std::nullopt;
    summary.summary = required(text, "summary");
    summary.actionItems = required(actionItems, "actionItems");
    summary.extractedFacts = required(facts, "extractedFacts");
    return summary;
}

std::optional<CallSession::Status> readStatus(JsonReader& r, QByteArrayView key)
{
    QSet<int> cases;
    std::optional<QString> message;
    bool failedWithoutMessage = false;
    const bool present = readObject(r, key, [&](QByteArrayView name) {
        const int index = caseNames().indexOf(QString::fromUtf8(name));
        if (index < 0) {
            r.skipValue();
            return;
        }
        cases.insert(index);
        const bool isObject = readObject(r, name, [&](QByteArrayView member) {
            if (Kind(index) == Kind::failed && member == "_0")
                message = readString(r, member);
            else
                r.skipValue();
        });
        if (!isObject)
            typeMismatch(name, "an object");
        if (Kind(index) == Kind::failed && !message)
            failedWithoutMessage = true;
    });
    if (!present)
        return std::nullopt;
    if (cases.size() != 1)
        throw JsonError(QStringLiteral("Invalid number of keys found, expected one."));
    const Kind kind = Kind(*cases.begin());
    if (kind == Kind::failed) {
        if (failedWithoutMessage)
            throw JsonError(QStringLiteral("No value associated with key \"_0\"."));
        return CallSession::Status::failed(*message);
    }
    return plainStatus(kind);
}

CallSession readCallSession(JsonReader& r)
{
    CallSession s;
    std::optional<QUuid> id;
    std::optional<double> startedAt, totalPausedDuration;
    std::optional<CallSession::Status> status;
    std::optional<QString> title, notes;
    std::optional<QUrl> sessionDirectory, youRecordingURL, themRecordingURL;
    std::optional<QList<double>> pauseMarkers, deviceSwitchMarkers;
    std::optional<QList<TranscriptTurn>> transcript;
    std::optional<bool> diarizationDegraded, transcriptionDegraded, summaryFailed;
    if (r.peek() != Type::object)
        throw JsonError(QStringLiteral("Expected a JSON object."));
    readObject(r, "", [&](QByteArrayView key) {
        if (key == "id")
            id = readUuid(r, key);
        else if (key == "startedAt")
            startedAt = readNumber(r, key);
        else if (key == "status")
            status = readStatus(r, key);
        else if (key == "title")
            title = readString(r, key);
        else if (key == "sessionDirectory")
            sessionDirectory = readUrl(r, key);
        else if (key == "youRecordingURL")
            youRecordingURL = readUrl(r, key);
        else if (key == "themRecordingURL")
            themRecordingURL = readUrl(r, key);
        else if (key == "youStartedAt")
            s.youStartedAt = readNumber(r, key);
        else if (key == "themStartedAt")
            s.themStartedAt = readNumber(r, key);
        else if (key == "pausedAt")
            s.pausedAt = readNumber(r, key);
        else if (key == "totalPausedDuration")
            totalPausedDuration = readNumber(r, key);
        else if (key == "pauseMarkers")
            pauseMarkers = readNumberArray(r, key);
        else if (key == "deviceSwitchMarkers")
            deviceSwitchMarkers = readNumberArray(r, key);
        else if (key == "mergedTranscript")
            transcript = readObjectArray<TranscriptTurn>(r, key, readTurn);
        else if (key == "finalTalkFraction")
            s.finalTalkFraction = readNumber(r, key);
        else if (key == "youLanguage")
            s.youLanguage = readString(r, key);
        else if (key == "themLanguage")
            s.themLanguage = readString(r, key);
        else if (key == "diarizationDegraded")
            diarizationDegraded = readBool(r, key);
        else if (key == "transcriptionDegraded")
            transcriptionDegraded = readBool(r, key);
        else if (key == "meetingSummary")
            s.meetingSummary = readSummary(r, key);
        else if (key == "summaryFailed")
            summaryFailed = readBool(r, key);
        else if (key == "notes")
            notes = readString(r, key);
        else if (key == "accountID")
            s.accountID = readUuid(r, key);
        else if (key == "contactID")
            s.contactID = readUuid(r, key);
        else if (key == "summaryOnly")
            s.summaryOnly = readBool(r, key);
        else
            r.skipValue();
    });
    s.id = required(id, "id");
    s.startedAt = required(startedAt, "startedAt");
    s.status = required(status, "status");
    s.title = required(title, "title");
    s.sessionDirectory = required(sessionDirectory, "sessionDirectory");
    s.youRecordingURL = required(youRecordingURL, "youRecordingURL");
    s.themRecordingURL = required(themRecordingURL, "themRecordingURL");
    s.totalPausedDuration = required(totalPausedDuration, "totalPausedDuration");
    s.pauseMarkers = required(pauseMarkers, "pauseMarkers");
    s.deviceSwitchMarkers = required(deviceSwitchMarkers, "deviceSwitchMarkers");
    s.mergedTranscript = required(transcript, "mergedTranscript");
    s.diarizationDegraded = required(diarizationDegraded, "diarizationDegraded");
    s.transcriptionDegraded = required(transcriptionDegraded, "transcriptionDegraded");
    s.summaryFailed = required(summaryFailed, "summaryFailed");
    s.notes = required(notes, "notes");
    return s;
}

} // namespace

CallSession CallSession::makeNew(const QUuid& id, const QUrl& sessionDirectory,
                                 const QUrl& youRecordingURL, const QUrl& themRecordingURL,
                                 bool summaryOnly, double startedAt)
{
    CallSession session;
    session.id = id;
    session.startedAt = startedAt;
    session.status = Status::recording();
    session.sessionDirectory = sessionDirectory;
    session.youRecordingURL = youRecordingURL;
    session.themRecordingURL = themRecordingURL;
    session.summaryOnly = summaryOnly;
    return session;
}

QJsonObject toJson(const CallSession::Status& status)
{
    const QString name = caseNames().at(int(status.kind()));
    if (status.kind() == Kind::failed)
        return Json::encodeCase(name, status.message());
    return Json::encodeCase(name);
}

CallSession::Status callSessionStatusFromJson(const QJsonValue& value)
{
    const Json::DecodedCase decoded = Json::decodeCase(value, caseNames());
    const Kind kind = Kind(caseNames().indexOf(decoded.name));
    if (kind == Kind::failed)
        return CallSession::Status::failed(Json::requireString(decoded.body, QStringLiteral("_0")));
    return plainStatus(kind);
}

QJsonObject toJson(const CallSession& session)
{
    QJsonArray transcript;
    for (const TranscriptTurn& turn : session.mergedTranscript)
        transcript.append(toJson(turn));

    QJsonObject object{
        {QStringLiteral("id"), Json::fromUuid(session.id)},
        {QStringLiteral("startedAt"), session.startedAt},
        {QStringLiteral("status"), toJson(session.status)},
        {QStringLiteral("title"), session.title},
        {QStringLiteral("sessionDirectory"), Json::fromUrl(session.sessionDirectory)},
        {QStringLiteral("youRecordingURL"), Json::fromUrl(session.youRecordingURL)},
        {QStringLiteral("themRecordingURL"), Json::fromUrl(session.themRecordingURL)},
        {QStringLiteral("totalPausedDuration"), session.totalPausedDuration},
        {QStringLiteral("pauseMarkers"), fromNumbers(session.pauseMarkers)},
        {QStringLiteral("deviceSwitchMarkers"), fromNumbers(session.deviceSwitchMarkers)},
        {QStringLiteral("mergedTranscript"), transcript},
        {QStringLiteral("diarizationDegraded"), session.diarizationDegraded},
        {QStringLiteral("transcriptionDegraded"), session.transcriptionDegraded},
        {QStringLiteral("summaryFailed"), session.summaryFailed},
        {QStringLiteral("notes"), session.notes},
    };
    Json::insertOptional(object, QStringLiteral("youStartedAt"), session.youStartedAt);
    Json::insertOptional(object, QStringLiteral("themStartedAt"), session.themStartedAt);
    Json::insertOptional(object, QStringLiteral("pausedAt"), session.pausedAt);
    Json::insertOptional(object, QStringLiteral("finalTalkFraction"), session.finalTalkFraction);
    Json::insertOptional(object, QStringLiteral("youLanguage"), session.youLanguage);
    Json::insertOptional(object, QStringLiteral("themLanguage"), session.themLanguage);
    if (session.meetingSummary)
        object.insert(QStringLiteral("meetingSummary"), toJson(*session.meetingSummary));
    Json::insertOptional(object, QStringLiteral("accountID"), session.accountID);
    Json::insertOptional(object, QStringLiteral("contactID"), session.contactID);
    Json::insertOptional(object, QStringLiteral("summaryOnly"), session.summaryOnly);
    return object;
}

CallSession callSessionFromJson(const QJsonObject& object)
{
    CallSession session;
    session.id = Json::requireUuid(object, QStringLiteral("id"));
    session.startedAt = Json::requireNumber(object, QStringLiteral("startedAt"));
    session.status =
        callSessionStatusFromJson(Json::requireObject(object, QStringLiteral("status")));
    session.title = Json::requireString(object, QStringLiteral("title"));
    session.sessionDirectory = Json::requireUrl(object, QStringLiteral("sessionDirectory"));
    session.youRecordingURL = Json::requireUrl(object, QStringLiteral("youRecordingURL"));
    session.themRecordingURL = Json::requireUrl(object, QStringLiteral("themRecordingURL"));
    session.youStartedAt = Json::optionalNumber(object, QStringLiteral("youStartedAt"));
    session.themStartedAt = Json::optionalNumber(object, QStringLiteral("themStartedAt"));
    session.pausedAt = Json::optionalNumber(object, QStringLiteral("pausedAt"));
    session.totalPausedDuration =
        Json::requireNumber(object, QStringLiteral("totalPausedDuration"));
    session.pauseMarkers = numbers(object, QStringLiteral("pauseMarkers"));
    session.deviceSwitchMarkers = numbers(object, QStringLiteral("deviceSwitchMarkers"));
    const QString transcriptKey = QStringLiteral("mergedTranscript");
    for (const QJsonValue& element : Json::requireArray(object, transcriptKey))
        session.mergedTranscript.append(
            transcriptTurnFromJson(Json::objectElement(element, transcriptKey)));
    session.finalTalkFraction = Json::optionalNumber(object, QStringLiteral("finalTalkFraction"));
    session.youLanguage = Json::optionalString(object, QStringLiteral("youLanguage"));
    session.themLanguage = Json::optionalString(object, QStringLiteral("themLanguage"));
    session.diarizationDegraded = Json::requireBool(object, QStringLiteral("diarizationDegraded"));
    session.transcriptionDegraded =
        Json::requireBool(object, QStringLiteral("transcriptionDegraded"));
    if (const auto summary = Json::optionalObject(object, QStringLiteral("meetingSummary")))
        session.meetingSummary = meetingSummaryFromJson(*summary);
    session.summaryFailed = Json::requireBool(object, QStringLiteral("summaryFailed"));
    session.notes = Json::requireString(object, QStringLiteral("notes"));
    session.accountID = Json::optionalUuid(object, QStringLiteral("accountID"));
    session.contactID = Json::optionalUuid(object, QStringLiteral("contactID"));
    session.summaryOnly = Json::optionalBool(object, QStringLiteral("summaryOnly"));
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
    reader.finish();
    return session;
}

} // namespace quillmere
