#pragma once

// Shared by the sales views' tests: meetings with summaries, transcripts and deal notes made to
// order, on the meetings screens' fixture (real application model, fresh data folder).

#include "../meetings/MeetingsTestSupport.h"

#include "app/AppModelParts.h"
#include "records/DealNotes.h"
#include "records/MeetingSummary.h"
#include "runtime/OnDemandModelServer.h"

#include "support/LlamaStandin.h"
#include "support/StandinRuntime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace quillmere::test {

// The value a field row of a sales section shows.
inline QLabel* valueLabel(const QWidget* row)
{
    return child<QLabel>(row, "salesField.value");
}

inline DealNotes notesWith(std::optional<QString> need, QStringList decisionMakers = {},
                           std::optional<QString> nextStep = std::nullopt)
{
    DealNotes notes;
    notes.need = std::move(need);
    notes.decisionMakers = std::move(decisionMakers);
    notes.nextStep = std::move(nextStep);
    return notes;
}

// A processed meeting: a summary, optionally deal notes, and a two-turn transcript.
inline CallSession processedMeeting(const QString& title,
                                    std::optional<DealNotes> notes = std::nullopt,
                                    double startedAt = thursdayMorning)
{
    CallSession session = meetingWith(CallSession::Status::done(), title, startedAt);
    MeetingSummary summary;
    summary.summary = QStringLiteral("They need forty seats by June.");
    summary.dealNotes = std::move(notes);
    session.meetingSummary = summary;
    TranscriptTurn ask;
    ask.speaker = QStringLiteral("You");
    ask.text = QStringLiteral("What do you need?");
    TranscriptTurn answer;
    answer.speaker = QStringLiteral("Them");
    answer.text = QStringLiteral("Forty seats by June.");
    session.mergedTranscript = {ask, answer};
    return session;
}

// The screens' fixture with the llama-server stand-in as the answer model, its chat replies
// chosen per test by the text their prompt contains.
class SalesChatFixture : public MeetingsFixture, protected LlamaStandinFiles
{
protected:
    static constexpr char dealNotesPrompt[] = "decision_makers";
    static constexpr char draftPrompt[] = "Under 150 words";

    void SetUp() override
    {
        MeetingsFixture::SetUp();
        installStandins({"llama-server"});
        for (const char* file : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        useOwnStandinFiles();
    }

    std::unique_ptr<AppModel> makeChatModel(AppServices services)
    {
        auto model = makeModel(std::move(services));
        AppModelParts::answerModel(*model).setStartTimeout(20);
        return model;
    }

    void setChat(const QJsonArray& rules) const
    {
        setFixture(QJsonObject{{"chat", QJsonObject{{"rules", rules}}}});
    }
    static QJsonObject reply(const char* contains, const QJsonValue& content, int delayMs = 0)
    {
        return {{"contains", contains}, {"content", content}, {"delayMs", delayMs}};
    }
    static QJsonObject failure(const char* contains, int delayMs = 0)
    {
        return {{"contains", contains}, {"status", 500}, {"body", "busy"}, {"delayMs", delayMs}};
    }

    // How many chat requests the answer server received whose body holds `contains`.
    int chatRequests(const char* contains) const
    {
        int count = 0;
        for (const QString& line : readLogLines(logPath)) {
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry.value("event") == QLatin1String("request") &&
                entry.value("path") == QLatin1String("/v1/chat/completions") &&
                entry.value("body").toString().contains(QLatin1String(contains)))
                ++count;
        }
        return count;
    }
};

} // namespace quillmere::test
