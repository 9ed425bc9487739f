/*
 * Takes a meeting's two recordings through speech detection, language choice, transcription,
 * merging, summary and deal notes, all on one CallSession copy that is returned at the end.
 * Failures in detection, transcription and the model requests are caught in helper coroutines and
 * become empty values or flags, so process() alone decides what ends a run. The stop token is
 * checked between stages, and a stop seen there returns nothing, which drops the copy with all its
 * work. The model server is held by reference and must outlive the run.
 */
#include "postcall/PostCallPipeline.h"

#include "postcall/DealNotesExtractor.h"
#include "postcall/MeetingSummarizer.h"
#include "records/CallLanguages.h"
#include "records/SalesPack.h"
#include "transcription/TranscriptMerger.h"
#include "transcription/WhisperTranscriber.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <exception>

namespace quillmere::PostCallPipeline {

using namespace Qt::StringLiterals;
using WhisperTranscriber::Word;

namespace {

// What one side's transcription left behind. If the first model fails and the fallback succeeds,
// primaryFailed and usedFallback are both true and error is unset; if both fail, words is empty
// and error describes the second failure.
struct SideResult
{
    QList<Word> words;
    bool primaryFailed = false;
    bool usedFallback = false;
    std::optional<QString> error; // the description of the error left after both attempts
};

// Rethrows the stored exception to learn its type. UserFacingError is tried first so that its own
// message is used; something that is no std::exception falls through to the general sentence.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"The operation couldn’t be completed."_s;
}

// A detection that fails gives no intervals, so every word of that side is kept.
QCoro::Task<std::optional<Intervals>> detectOrNothing(QString filePath)
{
    std::optional<Intervals> intervals;
    try {
        auto detecting = SpeechActivityDetector::detect(std::move(filePath));
        intervals = co_await std::move(detecting);
    } catch (...) {
        intervals.reset();
    }
    co_return intervals;
}

// Tries the primary model with the side's language, then the fallback model once. Errors are
// returned in the result instead of thrown, so one side's failure leaves the other side's words
// usable.
QCoro::Task<SideResult> transcribeSide(QString filePath, QString primaryModel,
                                       QString fallbackModel, QString language,
                                       std::optional<Intervals> activity, std::stop_token stop)
{
    SideResult result;
    std::exception_ptr primaryError;
    try {
        auto running = WhisperTranscriber::transcribeRaw(filePath, primaryModel, language);
        const QList<Word> words = co_await std::move(running);
        result.words = WhisperTranscriber::correctAgainstSpeechActivity(words, activity);
        co_return result;
    } catch (...) {
        // The error is only stored here because C++ forbids co_await inside a catch block; the
        // retry has to come after it.
        primaryError = std::current_exception();
    }
    result.primaryFailed = true;
    // A run ended by a call start is not retried: the next check ends the whole run.
    if (stop.stop_requested()) {
        result.error = describe(primaryError);
        co_return result;
    }
    try {
        // Unlike the first attempt, the fallback run is given no language. The speech intervals
        // are applied to its words in the same way.
        auto running = WhisperTranscriber::transcribeRaw(filePath, fallbackModel, std::nullopt);
        const QList<Word> words = co_await std::move(running);
        result.words = WhisperTranscriber::correctAgainstSpeechActivity(words, activity);
        result.usedFallback = true;
    } catch (...) {
        result.error = describe(std::current_exception());
    }
    co_return result;
}

// Any failure of the summary is only a flag on the meeting.
QCoro::Task<std::optional<MeetingSummary>> summaryOrNothing(QList<TranscriptTurn> transcript,
                                                            QString language,
                                                            OnDemandModelServer& gen,
                                                            std::stop_token stop)
{
    std::optional<MeetingSummary> summary;
    try {
        auto summarizing =
            MeetingSummarizer::summarize(std::move(transcript), std::move(language), gen, stop);
        summary = co_await std::move(summarizing);
    } catch (...) {
        summary.reset();
    }
    co_return summary;
}

// Failed deal notes simply stay absent: unlike a failed summary, they set no flag on the meeting.
QCoro::Task<std::optional<DealNotes>> dealNotesOrNothing(QList<TranscriptTurn> transcript,
                                                         QString language, OnDemandModelServer& gen,
                                                         std::stop_token stop)
{
    std::optional<DealNotes> notes;
    try {
        auto extracting =
            DealNotesExtractor::extract(std::move(transcript), std::move(language), gen, stop);
        notes = co_await std::move(extracting);
    } catch (...) {
        notes.reset();
    }
    co_return notes;
}

// Needs at least one selected language, since first() must not be called on an empty list.
QString firstSelectedLanguage()
{
    return CallLanguages::selected().first();
}

} // namespace

bool hasAudio(const std::optional<double>& startedAt, const QUrl& recording)
{
    if (!startedAt || !recording.isLocalFile())
        return false;
    SF_INFO info{};
    SNDFILE* file =
        sf_open(QFile::encodeName(recording.toLocalFile()).constData(), SFM_READ, &info);
    if (!file)
        return false;
    sf_close(file);
    // sf_open() filled info, so the frame count can still be read after closing. A file with a
    // valid header but no samples counts as no audio.
    return info.frames > 0;
}

QCoro::Task<QString> resolveLanguage(std::optional<QString> known, QString filePath,
                                     QString whisperModelPath, std::optional<Intervals> activity)
{
    if (known)
        co_return *known;
    const QStringList selected = CallLanguages::selected();
    // This shortcut needs the list to be exactly one entry, "en". A single other language still
    // goes through detection.
    if (selected == QStringList{u"en"_s})
        co_return u"en"_s;
    // Starts 0.2 before the first speech so that its onset is not cut off: speech at 3.0 gives
    // 2.8, speech at 0.1 is clamped to 0. Without intervals detection starts at the beginning.
    const double offset =
        activity && !activity->isEmpty() ? std::max(0.0, activity->first().start - 0.2) : 0.0;
    auto detecting = WhisperTranscriber::detectLanguage(std::move(filePath),
                                                        std::move(whisperModelPath), offset);
    const auto detected = co_await std::move(detecting);
    if (!detected)
        co_return selected.first();
    co_return CallLanguages::choose(detected->code, detected->probability, selected);
}

QCoro::Task<std::optional<CallSession>> process(CallSession session, QString whisperModelPath,
                                                QString whisperFallbackModelPath,
                                                OnDemandModelServer& genServer,
                                                std::stop_token stop)
{
    const QString youPath = session.youRecordingURL.toLocalFile();
    const QString themPath = session.themRecordingURL.toLocalFile();

    // 1. Which sides hold audio.
    const bool youHasAudio = hasAudio(session.youStartedAt, session.youRecordingURL);
    const bool themHasAudio = hasAudio(session.themStartedAt, session.themRecordingURL);
    // One side with audio is enough to go on; the meeting fails here only when both have none.
    if (!youHasAudio && !themHasAudio) {
        session.status = CallSession::Status::failed(QString::fromUtf8(neverStartedMessage));
        co_return session;
    }

    // 2. Each side's clock, borrowed from the other side when it never started.
    const double youStart = session.youStartedAt.value_or(session.themStartedAt.value_or(0));
    // If only one side started, both get its time: "them" at 12.5 and "you" unset gives 12.5
    // twice. At least one is set here, because hasAudio() requires a start time and a meeting
    // without audio has already returned.
    const double themStart = session.themStartedAt.value_or(session.youStartedAt.value_or(0));

    if (stop.stop_requested())
        co_return std::nullopt;

    // 4. The other side's speech is found while this side's is.
    auto themDetection = detectOrNothing(themPath);

    // 5. "You" side.
    std::optional<Intervals> youIntervals;
    QString youLanguage;
    if (youHasAudio) {
        auto detecting = detectOrNothing(youPath);
        youIntervals = co_await std::move(detecting);
        auto resolving =
            resolveLanguage(session.youLanguage, youPath, whisperModelPath, youIntervals);
        youLanguage = co_await std::move(resolving);
    } else {
        youLanguage = session.youLanguage.value_or(firstSelectedLanguage());
    }

    // 6. "Them" side.
    const std::optional<Intervals> themIntervals = co_await std::move(themDetection);
    QString themLanguage;
    if (themHasAudio) {
        auto resolving =
            resolveLanguage(session.themLanguage, themPath, whisperModelPath, themIntervals);
        themLanguage = co_await std::move(resolving);
    } else {
        // Falls back to the language just settled for "you", so that side has to be resolved
        // first.
        themLanguage = session.themLanguage.value_or(youLanguage);
    }

    // 7.
    session.youLanguage = youLanguage;
    // Both languages are set from here on, so the summary below is written in the language of the
    // "you" side.
    session.themLanguage = themLanguage;

    // 8-10. The two transcriptions, one after the other.
    SideResult you, them;
    // A side without audio keeps the default result, with no words and no error, so it cannot fail
    // the meeting by itself.
    if (youHasAudio) {
        auto transcribing = transcribeSide(youPath, whisperModelPath, whisperFallbackModelPath,
                                           youLanguage, youIntervals, stop);
        you = co_await std::move(transcribing);
    }
    if (stop.stop_requested())
        co_return std::nullopt;
    if (themHasAudio) {
        auto transcribing = transcribeSide(themPath, whisperModelPath, whisperFallbackModelPath,
                                           themLanguage, themIntervals, stop);
        them = co_await std::move(transcribing);
    }

    // 11.
    if (you.words.isEmpty() && them.words.isEmpty() && (you.error || them.error)) {
        // Reached only when neither side gave words and at least one failed; words from a single
        // side are enough to continue. The stop is checked first because a transcription ended by
        // it also leaves an error, which must not mark the meeting as failed.
        if (stop.stop_requested())
            co_return std::nullopt;
        session.status = CallSession::Status::failed(u"Transcription failed: "_s +
                                                     (you.error ? *you.error : *them.error));
        co_return session;
    }

    // 12-13.
    session.mergedTranscript =
        TranscriptMerger::merge(you.words, youStart, them.words, themStart, {},
                                session.pauseMarkers, session.deviceSwitchMarkers);
    // Set even when the fallback model succeeded, and also when one side was lost while the other
    // gave words.
    session.transcriptionDegraded = you.primaryFailed || them.primaryFailed;
    if (stop.stop_requested())
        co_return std::nullopt;

    // 15. Summary.
    const QString summaryLanguage =
        session.youLanguage.value_or(session.themLanguage.value_or(u"en"_s));
    {
        auto summarizing =
            summaryOrNothing(session.mergedTranscript, summaryLanguage, genServer, stop);
        const std::optional<MeetingSummary> summary = co_await std::move(summarizing);
        if (summary)
            session.meetingSummary = summary;
        else
            session.summaryFailed = true;
    }
    // A stop during the summary also sets summaryFailed; returning here discards the copy with
    // that flag.
    if (stop.stop_requested())
        co_return std::nullopt;

    // 17. Deal notes.
    if (SalesPack::isEnabled() && session.meetingSummary) {
        // The notes are stored inside the summary, which is why this stage needs one.
        auto extracting =
            dealNotesOrNothing(session.mergedTranscript, summaryLanguage, genServer, stop);
        const std::optional<DealNotes> notes = co_await std::move(extracting);
        if (notes && session.meetingSummary)
            session.meetingSummary->dealNotes = notes;
    }
    if (stop.stop_requested())
        co_return std::nullopt;

    // 19. A summary-only meeting keeps its summary, never its transcript.
    if (session.summaryOnly.value_or(false)) {
        if (session.summaryFailed) {
            // The transcript is about to be dropped, so this is the last chance to summarize it.
            auto retrying =
                summaryOrNothing(session.mergedTranscript, summaryLanguage, genServer, stop);
            const std::optional<MeetingSummary> summary = co_await std::move(retrying);
            if (summary) {
                session.meetingSummary = summary;
                session.summaryFailed = false;
            }
            if (stop.stop_requested())
                co_return std::nullopt;
        }
        // Must follow the last use of the transcript. It is cleared even if the second attempt
        // failed, and summaryFailed then stays set.
        session.mergedTranscript.clear();
    }

    // Done means that the run finished; a missing summary or a degraded transcription shows only
    // in the flags.
    session.status = CallSession::Status::done();
    co_return session;
}

} // namespace quillmere::PostCallPipeline
