#pragma once

#include "platform/UserFacingError.h"
#include "records/MeetingSummary.h"
#include "records/TranscriptTurn.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <stop_token>

namespace quillmere {

class OnDemandModelServer;

// A meeting's merged transcript turned into its summary, action items and durable facts by the
// local answer server, in one schema-held request whose reply is parsed strictly.
namespace MeetingSummarizer {

class SummarizerError : public UserFacingError
{
public:
    enum class Kind { processFailed };
    explicit SummarizerError(Kind kind = Kind::processFailed);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// How long a post-call request to the answer server may go without progress: generation for a
// long call can take many minutes.
inline constexpr std::chrono::milliseconds requestTimeout = std::chrono::seconds(900);

// Takes one use of `gen` for the length of the call and gives it back before returning, also
// on failure. Throws what acquire() threw, SummarizerError, or the transport error
// (ModelServerClient::TransportError; also when `stop` aborts the request).
QCoro::Task<MeetingSummary> summarize(QList<TranscriptTurn> transcript, QString language,
                                      OnDemandModelServer& gen, std::stop_token stop = {});

// The same against a server already running on `port`; an empty transcript fails at once.
QCoro::Task<MeetingSummary> summarize(QList<TranscriptTurn> transcript, QString language,
                                      int genServerPort, std::stop_token stop = {});

// "speaker: text" per turn, joined by line feeds; marker turns included.
QString format(const QList<TranscriptTurn>& transcript);

QString buildPrompt(const QString& transcriptText, const QString& language);

const QJsonObject& responseSchema();

// The reply content as a summary; throws SummarizerError when it is not the expected JSON.
MeetingSummary parse(const QString& content);

// Whether an owner is only a generic speaker label ("Them", "Speaker B", "Them (Speaker 2)").
bool isGenericOwner(const QString& trimmedOwner);

} // namespace MeetingSummarizer
} // namespace quillmere
