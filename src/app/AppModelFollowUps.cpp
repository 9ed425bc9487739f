// The application model's second requests to the answer model after processing: a failed
// summary retried, deal notes added or refreshed, a follow-up e-mail drafted.
#include "app/AppModel.h"
#include "app/Published.h"

#include "postcall/DealNotesExtractor.h"
#include "postcall/MeetingSummarizer.h"
#include "records/AccountStore.h"
#include "runtime/OnDemandModelServer.h"

#include <QPointer>
#include <QThread>

namespace quillmere {

namespace {

// Takes the first language that is known, then the second, then English. The caller's order
// decides: with "en" for you and "sv" for them, a summary is written in English and a follow-up
// mail in Swedish.
QString language(const std::optional<QString>& first, const std::optional<QString>& second)
{
    if (first)
        return *first;
    if (second)
        return *second;
    return QStringLiteral("en");
}

} // namespace

// Clears the failed flag at once, so the meeting no longer shows as failed while the new request
// runs. summarizeAgain sets the flag again if that fails too.
void AppModel::retrySummary(QUuid sessionID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    const CallSession& session = callSessions_[index];
    // Transcript and language are copied out before the list is published, because session refers
    // into the list that is replaced.
    const QList<TranscriptTurn> transcript = session.mergedTranscript;
    const QString summaryLanguage = language(session.youLanguage, session.themLanguage);
    QList<CallSession> sessions = callSessions_;
    sessions[index].summaryFailed = false;
    setCallSessions(sessions);
    QMetaObject::invokeMethod(
        this,
        [this, sessionID, transcript, summaryLanguage] {
            summarizeAgain(sessionID, transcript, summaryLanguage);
        },
        Qt::QueuedConnection);
}

// The parameters are taken by value because the coroutine outlives the queued call that starts it.
// An empty summary after the wait means that the request failed.
QCoro::Task<void> AppModel::summarizeAgain(QUuid sessionID, QList<TranscriptTurn> transcript,
                                           QString language)
{
    QPointer<AppModel> self(this);
    std::optional<MeetingSummary> summary;
    try {
        auto summarizing = MeetingSummarizer::summarize(transcript, language, *answerModel_);
        summary = co_await std::move(summarizing);
    } catch (const std::exception&) {
        // Shown only as the failed flag.
    }
    if (!self)
        co_return;
    // The position is looked up afresh: the meeting may have moved or been deleted while the model
    // worked.
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        co_return;
    QList<CallSession> sessions = callSessions_;
    if (summary)
        sessions[index].meetingSummary = *summary; // whole: earlier deal notes go
    else
        sessions[index].summaryFailed = true;
    setCallSessions(sessions);
}

// Needs a summary as well as a transcript, because the notes are stored inside the summary.
void AppModel::generateDealNotes(QUuid sessionID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    const CallSession& session = callSessions_[index];
    if (session.mergedTranscript.isEmpty() || !session.meetingSummary)
        return;
    const QList<TranscriptTurn> transcript = session.mergedTranscript;
    const QString notesLanguage = language(session.youLanguage, session.themLanguage);
    // Marked before the work is queued, so the progress shows from the moment of the request.
    // extractDealNotes takes the mark away.
    setDealNotesInProgress(dealNotesInProgress_ + QSet<QUuid>{sessionID});
    QMetaObject::invokeMethod(
        this,
        [this, sessionID, transcript, notesLanguage] {
            extractDealNotes(sessionID, transcript, notesLanguage);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> AppModel::extractDealNotes(QUuid sessionID, QList<TranscriptTurn> transcript,
                                             QString language)
{
    QPointer<AppModel> self(this);
    std::optional<DealNotes> notes;
    try {
        auto extracting = DealNotesExtractor::extract(transcript, language, *answerModel_);
        notes = co_await std::move(extracting);
    } catch (const std::exception&) {
        // The meeting keeps the notes it had.
    }
    if (!self)
        co_return;
    // The mark goes before the result is looked at, so a failed request or a deleted meeting does
    // not stay in progress.
    QSet<QUuid> inProgress = dealNotesInProgress_;
    inProgress.remove(sessionID);
    setDealNotesInProgress(inProgress);
    if (!notes)
        co_return;
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0 || !callSessions_[index].meetingSummary)
        co_return;
    QList<CallSession> sessions = callSessions_;
    // Replaces only the deal notes; the rest of the summary, with its action items and facts,
    // stays as it is now.
    sessions[index].meetingSummary->dealNotes = *notes;
    setCallSessions(sessions);
}

// Returns the draft to the caller and stores nothing. No summary and a failed request both give an
// empty result, so the caller cannot tell them apart.
QCoro::Task<std::optional<QString>> AppModel::draftFollowUp(QUuid sessionID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0 || !callSessions_[index].meetingSummary)
        co_return std::nullopt;
    const CallSession& session = callSessions_[index];
    std::optional<QString> contactName;
    if (const auto contact = accountStore_->contact(session.contactID))
        contactName = contact->name;
    // The customer's side first: the mail goes to them.
    const QString draftLanguage = language(session.themLanguage, session.youLanguage);
    // A copy, since the list may be replaced while the draft is written. No member is used after
    // the wait, so this coroutine needs no check that the model still exists.
    const MeetingSummary summary = *session.meetingSummary;
    try {
        auto drafting =
            DealNotesExtractor::draftFollowUp(summary, contactName, draftLanguage, *answerModel_);
        co_return co_await std::move(drafting);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Empty when the meeting is unknown, has no contact in the store, or the contact has no address.
std::optional<QString> AppModel::contactEmail(const QUuid& sessionID) const
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return std::nullopt;
    const auto contact = accountStore_->contact(callSessions_[index].contactID);
    return contact ? contact->email : std::nullopt;
}

// Expects the complete new set, not a change to it: callers copy the current set, add or remove
// one id and pass the result.
void AppModel::setDealNotesInProgress(const QSet<QUuid>& ids)
{
    assignPublished(*this, dealNotesInProgress_, ids, &AppModel::dealNotesInProgressChanged);
}

} // namespace quillmere
