#include "records/CallSession.h"

#include "records/JsonConventions.h"

#include <QJsonArray>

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
    switch (Kind(caseNames().indexOf(decoded.name))) {
    case Kind::recording:
        return CallSession::Status::recording();
    case Kind::paused:
        return CallSession::Status::paused();
    case Kind::queued:
        return CallSession::Status::queued();
    case Kind::processing:
        return CallSession::Status::processing();
    case Kind::done:
        return CallSession::Status::done();
    case Kind::failed:
        break;
    }
    return CallSession::Status::failed(Json::requireString(decoded.body, QStringLiteral("_0")));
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
    return Json::encode(toJson(session));
}

CallSession decodeCallSession(const QByteArray& bytes)
{
    return callSessionFromJson(Json::parseObject(bytes));
}

} // namespace quillmere
