#pragma once

#include "platform/UserFacingError.h"
#include "records/DealNotes.h"
#include "records/MeetingSummary.h"
#include "records/TranscriptTurn.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

namespace quillmere {

class OnDemandModelServer;

// The sales record of a meeting drawn from its transcript by the local answer server, and the
// follow-up e-mail drafted from a meeting's results.
namespace DealNotesExtractor {

// Carries no sentence of its own: every caller swallows it.
class Failure : public UserFacingError
{
public:
    enum class Kind { failed };
    Failure() : UserFacingError(QString()) {}
    Kind kind() const { return Kind::failed; }
};

// An empty transcript fails without touching the server. Holds one use of `gen` from a
// successful acquire() until it returns, on every path. Throws what acquire() threw, Failure,
// or the transport error.
QCoro::Task<DealNotes> extract(QList<TranscriptTurn> transcript, QString language,
                               OnDemandModelServer& gen, std::stop_token stop = {});

QString prompt(const QString& transcriptText, const QString& language);

// One chat request held to `schema` (named "deal_notes") when one is given, otherwise free text;
// the reply's content. Throws Failure for a reply without content, or the transport error.
QCoro::Task<QString> call(int port, QString prompt, std::optional<QJsonObject> schema,
                          int maxTokens, std::stop_token stop = {});

// Throws Failure when the content is not a JSON object; everything else only drops values.
DealNotes parse(const QString& content);

// Whether a value is empty in substance: a placeholder, an echoed key name or "[]".
bool isBlank(const QString& value);

const QJsonObject& schema();

// A short plain-text follow-up e-mail from the summary, its action items and the agreed next step;
// greets `contactName` by first name. May return an empty text. Throws what acquire() threw,
// Failure, or the transport error.
QCoro::Task<QString> draftFollowUp(MeetingSummary summary, std::optional<QString> contactName,
                                   QString language, OnDemandModelServer& gen,
                                   std::stop_token stop = {});

// The parts of a draft, for callers that show or test them.
QString followUpFacts(const MeetingSummary& summary);
QString followUpPrompt(const MeetingSummary& summary, const std::optional<QString>& contactName,
                       const QString& language);
QString cleanUpDraft(const QString& reply);
QString firstName(const QString& contactName);

} // namespace DealNotesExtractor
} // namespace quillmere
