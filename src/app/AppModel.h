#pragma once

#include "app/AppServices.h"
#include "app/LiveAutoAnswer.h"
#include "records/ActionItem.h"
#include "records/CallSession.h"
#include "records/MeetingStore.h"
#include "runtime/BundledRuntime.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillmere {

class AccountStore;
class AudioCapture;
class AudioDevices;
class AudioTests;
class CalendarReminders;
class DocumentLibrary;
class EventStore;
class KnowledgeBase;
class LevelMonitor;
class LiveIntentMatcher;
class LiveLookups;
class LiveTranscriber;
class LiveWhisperClient;
class LiveWhisperServer;
class ModelDownloader;
class OnDemandModelServer;
class PostCallProcessor;
class SystemAudioCapture;
class TalkRatioTracker;
class TerminationSignals;

// The one application model: owns the long-lived services (captures, transcribers, model
// servers, downloader, post-call queue, accounts) and publishes everything the screens show.
// It lives on the main thread from before the first window until the process ends; every
// property changes there only. A setter emits its NOTIFY signal on a real change; the side
// effects of `callSessions` (save), the preference-backed switches (write) and `isCapturing`
// (observer) run on every assignment.
//
// Optional values are std::optional in C++; they have a NOTIFY signal but no Q_PROPERTY.
class AppModel final : public QObject
{
    Q_OBJECT
    // Start-up and servers
    Q_PROPERTY(bool serversReady READ serversReady NOTIFY serversReadyChanged)
    // Recording
    Q_PROPERTY(bool consentGiven READ consentGiven WRITE setConsentGiven NOTIFY consentGivenChanged)
    Q_PROPERTY(bool updateRequiredBlock READ updateRequiredBlock WRITE setUpdateRequiredBlock NOTIFY
                   updateRequiredBlockChanged)
    Q_PROPERTY(bool updatedTermsPending READ updatedTermsPending WRITE setUpdatedTermsPending NOTIFY
                   updatedTermsPendingChanged)
    Q_PROPERTY(bool summaryOnlyMode READ summaryOnlyMode WRITE setSummaryOnlyMode NOTIFY
                   summaryOnlyModeChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(bool isCaptureStarting READ isCaptureStarting NOTIFY isCaptureStartingChanged)
    Q_PROPERTY(QString liveNotes READ liveNotes WRITE setLiveNotes NOTIFY liveNotesChanged)
    Q_PROPERTY(QString liveTitle READ liveTitle WRITE setLiveTitle NOTIFY liveTitleChanged)
    // Levels
    Q_PROPERTY(bool micSeemsQuiet READ micSeemsQuiet NOTIFY micSeemsQuietChanged)
    Q_PROPERTY(float currentMicLevel READ currentMicLevel NOTIFY currentMicLevelChanged)
    Q_PROPERTY(bool micSendingSilence READ micSendingSilence NOTIFY micSendingSilenceChanged)
    Q_PROPERTY(bool callAudioConfirmed READ callAudioConfirmed NOTIFY callAudioConfirmedChanged)
    Q_PROPERTY(double micTalkFraction READ micTalkFraction NOTIFY micTalkFractionChanged)
    Q_PROPERTY(bool talkRatioReady READ talkRatioReady NOTIFY talkRatioReadyChanged)
    // Meetings
    Q_PROPERTY(QList<quillmere::CallSession> callSessions READ callSessions WRITE setCallSessions
                   NOTIFY callSessionsChanged)
    Q_PROPERTY(bool salesPackEnabled READ salesPackEnabled WRITE setSalesPackEnabled NOTIFY
                   salesPackEnabledChanged)
    Q_PROPERTY(
        QSet<QUuid> dealNotesInProgress READ dealNotesInProgress NOTIFY dealNotesInProgressChanged)

public:
    // Runs the whole start-up: loads the meetings, sweeps the recording folders, builds and
    // wires every service without starting any server, capture or download. Throws
    // AppPathsError, before anything on disk is touched, when the data folder cannot be had.
    explicit AppModel(AppServices services = AppServices::production(), QObject* parent = nullptr);
    ~AppModel() override;

    // The focused models and the services the screens use directly (tests reach the rest
    // through AppModelParts).
    const AppServices& services() const { return services_; }
    AccountStore& accountStore() const { return *accountStore_; }
    DocumentLibrary& documentLibrary() const { return *documentLibrary_; }
    AudioDevices& audioDevices() const { return *audioDevices_; }
    AudioTests& audioTests() const { return *audioTests_; }
    CalendarReminders& calendarReminders() const { return *calendarReminders_; }
    LiveLookups& liveLookups() const { return *liveLookups_; }
    ModelDownloader& modelDownloader() const { return *modelDownloader_; }

    // Start-up and servers.
    // The loopback port of a server role for a user: the base below uid 501, else blocks of
    // 20 ports for 40 users.
    static int modelPort(int basePort, quint32 uid);
    // Re-reads which model files are installed: the post-call Whisper model and the answer
    // model (switched in place when its file changes); ends the post-call wait for models.
    void refreshModelChoices();
    // Starts the embedding server and, once it answers, the knowledge base, the model
    // downloads and the intent matcher. Returns at once; only the first call does anything.
    void startServersIfNeeded();
    // The message when the embedding server does not start, for a cause that is itself a
    // sentence: its full stop is not doubled, and a cause that already says to quit and reopen
    // gets no second such advice.
    static QString serversFailedMessage(const QString& cause);
    // Starts the answer server ahead of a question.
    void preloadAnswerModel();
    bool serversReady() const { return serversReady_; }
    const std::optional<QString>& serverError() const { return serverError_; }
    // The knowledge base; null until the servers started.
    KnowledgeBase* knowledgeBase() const { return knowledgeBase_.get(); }
    // Uses a knowledge base on servers of the caller's choosing in place of the one the
    // servers' start makes (benchmarks and tests run it on stand-ins).
    void adoptKnowledgeBase(std::unique_ptr<KnowledgeBase> knowledgeBase);
    // One knowledge-base question in the call languages; never fails (an error becomes the
    // answer of an empty result). A stop abandons it along with its server requests.
    QCoro::Task<QueryResult> query(QString question, std::optional<double> minConfidence, bool live,
                                   std::optional<QString> answerLanguage,
                                   std::stop_token stop = {});
    // The sentences the intent matcher compares the user's speech with, for these languages.
    static QStringList liveIntentExemplars(const QStringList& callLanguages);

    // Recording: what a call may start with, the call lifecycle and what is noted meanwhile.
    bool consentGiven() const { return consentGiven_; }
    void setConsentGiven(bool value);
    bool updateRequiredBlock() const { return updateRequiredBlock_; }
    void setUpdateRequiredBlock(bool value);
    bool updatedTermsPending() const { return updatedTermsPending_; }
    void setUpdatedTermsPending(bool value);
    bool summaryOnlyMode() const { return summaryOnlyMode_; }
    void setSummaryOnlyMode(bool value);
    void prepareNewMeeting();
    void startRecording();
    void pauseRecording();
    void resumeRecording();
    void switchMicDevice(const std::optional<QString>& uid);
    // Stop and hand the meeting to the post-call queue / stop and throw it away. Asked while the
    // capture is still starting, either is carried out as soon as the start settles.
    void processRecording();
    void discardRecording();
    bool isCapturing() const { return isCapturing_; }
    bool isCaptureStarting() const { return isCaptureStarting_; }
    const std::optional<QString>& captureError() const { return captureError_; }
    std::optional<QUuid> currentSessionID() const { return currentSessionID_; }
    const QString& liveNotes() const { return liveNotes_; }
    void setLiveNotes(const QString& value);
    const QString& liveTitle() const { return liveTitle_; }
    void setLiveTitle(const QString& value);
    const std::optional<QUuid>& pendingAccountID() const { return pendingAccountID_; }
    void setPendingAccountID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& pendingContactID() const { return pendingContactID_; }
    void setPendingContactID(const std::optional<QUuid>& id);

    // Levels: the microphone's meter and silence, the other side heard, the talk ratio.
    bool micSeemsQuiet() const { return micSeemsQuiet_; }
    float currentMicLevel() const { return currentMicLevel_; }
    bool micSendingSilence() const { return micSendingSilence_; }
    static constexpr char callAudioConfirmedKey[] = "com.quillmere.callAudioConfirmed";
    bool callAudioConfirmed() const { return callAudioConfirmed_; }
    // Also stores the value as the preference, on every assignment.
    void setCallAudioConfirmed(bool value);
    double micTalkFraction() const { return micTalkFraction_; }
    bool talkRatioReady() const { return talkRatioReady_; }

    // Meetings. The edits take their ids and texts by value: callers pass them straight from
    // the model's own lists, which an edit replaces before it is done with them. Unknown
    // meetings, items and facts change nothing.
    const QList<CallSession>& callSessions() const { return callSessions_; }
    // Publishes the list, then saves it (meetings still being captured are not written).
    void setCallSessions(const QList<CallSession>& sessions);
    // Sets (or clears) a meeting's account and person.
    void tagSession(QUuid sessionID, std::optional<QUuid> accountID,
                    std::optional<QUuid> contactID);
    QList<CallSession> priorSessions(const std::optional<QUuid>& accountID,
                                     const std::optional<QUuid>& contactID,
                                     const std::optional<QUuid>& excluding) const;
    void deleteAccount(QUuid accountID, bool keepingContacts);
    void deleteContact(QUuid contactID);
    void toggleActionItem(QUuid sessionID, QUuid itemID);
    void deleteActionItem(QUuid sessionID, QUuid itemID);
    void confirmExtractedFact(QUuid sessionID, QUuid factID);
    void discardExtractedFact(QUuid sessionID, QUuid factID);
    void renameSpeaker(QUuid sessionID, QString from, QString to);
    void renameMeeting(QUuid sessionID, QString title);
    void updateNotes(QUuid sessionID, QString notes);
    // Only a done or failed meeting is deleted, with its recording folder and, for a recovered
    // call, its originals.
    void deleteMeeting(QUuid sessionID);
    // The answer model again after processing: both return at once and store their result
    // when it comes; the draft stores nothing.
    void retrySummary(QUuid sessionID);
    void generateDealNotes(QUuid sessionID);
    const QSet<QUuid>& dealNotesInProgress() const { return dealNotesInProgress_; }
    QCoro::Task<std::optional<QString>> draftFollowUp(QUuid sessionID);
    std::optional<QString> contactEmail(const QUuid& sessionID) const;
    bool salesPackEnabled() const { return salesPackEnabled_; }
    void setSalesPackEnabled(bool value);
    // The stored user role changed: unless the user set the sales-pack switch themselves, the
    // switch follows the role's default at once (nothing is stored).
    void followUserRole();

    // Markdown export.
    QString meetingMarkdown(const CallSession& session) const;
    static QString meetingFileName(const CallSession& session);
    // Writes every done or failed meeting into `folder`; the count, or MeetingExportError.
    int exportMeetings(const QString& folder);
    QCoro::Task<void> exportAllMeetingsWithPanel();

Q_SIGNALS:
    void serversReadyChanged();
    void serverErrorChanged();

    void consentGivenChanged();
    void updateRequiredBlockChanged();
    void updatedTermsPendingChanged();
    void summaryOnlyModeChanged();
    void isCapturingChanged();
    void isCaptureStartingChanged();
    void captureErrorChanged();
    void liveNotesChanged();
    void liveTitleChanged();
    void pendingAccountIDChanged();
    void pendingContactIDChanged();

    void micSeemsQuietChanged();
    void currentMicLevelChanged();
    void micSendingSilenceChanged();
    void callAudioConfirmedChanged();
    void micTalkFractionChanged();
    void talkRatioReadyChanged();

    void callSessionsChanged();
    void dealNotesInProgressChanged();
    void salesPackEnabledChanged();

private:
    // The focused models borrow the captures, the transcribers, the event store and the
    // knowledge base, and publish through the model's meter, messages and meetings.
    friend class AudioTests;
    friend class CalendarReminders;
    friend class LiveLookups;
    friend struct AppModelParts;

    enum class DeferredStop { none, process, discard };

    // Start-up steps.
    void sweepOrphanedRecordings();
    void buildServers();
    void wireCallbacks();
    void loadMeetings();
    void addKeptRecordings();
    void resumeInterruptedProcessing();
    void importRecoveredRecordingsIfAny();
    // Deletes the originals of recovered calls whose meeting is stored with its processing over.
    void removeImportedOriginals();
    // Imports the folder as the new meeting `id`; false when a copy failed (the message is in
    // captureError).
    bool importRecoveredRecording(const QString& folder, const QString& title, const QUuid& id);
    void observeTermination();

    // Model servers and downloads.
    QCoro::Task<void> startServers();
    void startModelDownloads();
    void handleInstalledModel(const QString& file);

    // Call lifecycle.
    // The microphone, then system audio; a failure of either undoes the new meeting.
    QCoro::Task<void> startCaptures(QUuid sessionID, QString youPath, QString themPath);
    QCoro::Task<void> startSystemAudio(QUuid sessionID, QString themPath);
    void undoStart(const QUuid& sessionID, const std::optional<QString>& message);
    void carryOutDeferredStop();
    void stopLiveWhisperServer();
    void onIsCapturingAssigned(bool old, bool now);
    void finishCurrentSession();
    // The index of the meeting being recorded, or -1.
    qsizetype currentSessionIndex() const;
    qsizetype sessionIndex(const QUuid& id) const;
    // Where the recording is now, earlier pauses left out; none before the microphone started.
    std::optional<double> timelineMarker(const CallSession& session) const;
    double now() const;

    // Capture reports, on the main thread.
    void handleMicLevel(float rms, double duration, bool isRealSpeech);
    void updateMicMeter(float rms);
    void trackMicSilence(float rms, double duration);
    void handleSystemLevel(float rms);
    void handleSessionUpdate(const CallSession& session);
    void applyTalkTimes();

    // Meeting edits that wait for a model.
    QCoro::Task<void> confirmFact(QUuid sessionID, QUuid factID, QString text, QString name);
    QCoro::Task<void> summarizeAgain(QUuid sessionID, QList<TranscriptTurn> transcript,
                                     QString language);
    QCoro::Task<void> extractDealNotes(QUuid sessionID, QList<TranscriptTurn> transcript,
                                       QString language);

    // Termination: stops the model servers, the auxiliary programs and the live whisper-server.
    Q_SLOT void applicationWillTerminate();
    void stopModelServers();

    // Assignments of published state.
    void setServersReady(bool value);
    void setServerError(const std::optional<QString>& message);
    void setIsCapturing(bool value);
    void setIsCaptureStarting(bool value);
    void setCaptureError(const std::optional<QString>& message);
    void setMicSeemsQuiet(bool value);
    void setCurrentMicLevel(float value);
    void setMicSendingSilence(bool value);
    void setMicTalkFraction(double value);
    void setTalkRatioReady(bool value);
    void setDealNotesInProgress(const QSet<QUuid>& ids);

    AppServices services_;

    // Published state.
    bool serversReady_ = false;
    std::optional<QString> serverError_;
    bool consentGiven_ = false;
    bool updateRequiredBlock_ = false;
    bool updatedTermsPending_ = false;
    bool summaryOnlyMode_ = false;
    bool isCapturing_ = false;
    bool isCaptureStarting_ = false;
    std::optional<QString> captureError_;
    bool micSeemsQuiet_ = false;
    float currentMicLevel_ = 0.0f;
    bool micSendingSilence_ = false;
    QString liveNotes_;
    QString liveTitle_;
    std::optional<QUuid> pendingAccountID_;
    std::optional<QUuid> pendingContactID_;
    bool callAudioConfirmed_ = false;
    double micTalkFraction_ = 0.5;
    bool talkRatioReady_ = false;
    QList<CallSession> callSessions_;
    MeetingStore meetingStore_;
    // The meetings read at start-up, from the sweep until they are published.
    QList<CallSession> loadedMeetings_;
    bool salesPackEnabled_ = false;
    QSet<QUuid> dealNotesInProgress_;

    // Private state.
    double micSilentSeconds_ = 0.0;
    std::optional<QUuid> currentSessionID_;
    DeferredStop deferredStop_ = DeferredStop::none;
    QString modelsDir_;
    QString whisperModelPath_;
    QString whisperFallbackModelPath_;
    BundledRuntime::AnswerModelChoice answerModelChoice_;

    // Services, in the order they are built. Declared so that the captures, which call back
    // into the rest from their own threads, go first when the model is destroyed.
    std::unique_ptr<LevelMonitor> systemLevelMonitor_;
    std::unique_ptr<EventStore> eventStore_;
    std::unique_ptr<AccountStore> accountStore_;
    std::unique_ptr<OnDemandModelServer> answerModel_;
    std::unique_ptr<OnDemandModelServer> rerankModel_;
    std::shared_ptr<OnDemandModelServer> embedServer_;
    std::unique_ptr<ModelDownloader> modelDownloader_;
    std::unique_ptr<PostCallProcessor> postCallProcessor_;
    std::unique_ptr<LiveWhisperServer> liveWhisperServer_;
    std::unique_ptr<LiveWhisperClient> liveWhisperClient_;
    std::unique_ptr<LiveTranscriber> liveTranscriber_;
    std::unique_ptr<LiveTranscriber> liveTranscriberYou_;
    std::unique_ptr<TalkRatioTracker> talkRatioTracker_;
    std::unique_ptr<SystemAudioCapture> systemAudioCapture_;
    std::unique_ptr<AudioCapture> audioCapture_;
    std::unique_ptr<TerminationSignals> terminationSignals_;

    // Set by the first start: a second call cannot start a second server, and a failed start
    // is not tried again in this run.
    bool serversStartAsked_ = false;
    // The embedding server between its launch and its first answer, for quitting meanwhile.
    std::shared_ptr<OnDemandModelServer> startingEmbedServer_;
    // Ends the start-up's waits for the ports at once when the servers are stopped.
    std::stop_source serversStop_;
    // Destroyed before the servers they use.
    std::unique_ptr<KnowledgeBase> knowledgeBase_;
    std::unique_ptr<LiveIntentMatcher> liveIntentMatcher_;
    // Declared after the knowledge base it borrows, so it goes first.
    std::unique_ptr<DocumentLibrary> documentLibrary_;
    std::unique_ptr<AudioTests> audioTests_;
    std::unique_ptr<LiveLookups> liveLookups_;
    std::unique_ptr<AudioDevices> audioDevices_;
    std::unique_ptr<CalendarReminders> calendarReminders_;
};

} // namespace quillmere
