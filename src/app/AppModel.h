#pragma once

#include "app/AppServices.h"
#include "app/CallAudioTestResult.h"
#include "app/LiveAutoAnswer.h"
#include "app/UpcomingMeeting.h"
#include "audio/AudioInputDevice.h"
#include "audio/AudioOutputDevice.h"
#include "knowledge/documents/ConnectedFolder.h"
#include "knowledge/documents/KBDocument.h"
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

namespace quillmere {

class AccountStore;
class AudioCapture;
class EventStore;
class FolderWatcher;
class KnowledgeBase;
class LevelMonitor;
class LiveIntentMatcher;
class LiveLookupChain;
class LiveTranscriber;
class LiveWhisperClient;
class LiveWhisperServer;
class ModelDownloader;
class OnDemandModelServer;
class PostCallProcessor;
class SystemAudioCapture;
class TalkRatioTracker;
class TerminationSignals;
class TestTonePlayer;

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
    Q_PROPERTY(QList<quillmere::CallSession> callSessions READ callSessions WRITE setCallSessions
                   NOTIFY callSessionsChanged)
    Q_PROPERTY(QList<quillmere::LiveAutoAnswer> liveAutoAnswers READ liveAutoAnswers WRITE
                   setLiveAutoAnswers NOTIFY liveAutoAnswersChanged)
    // Levels and devices
    Q_PROPERTY(bool micSeemsQuiet READ micSeemsQuiet NOTIFY micSeemsQuietChanged)
    Q_PROPERTY(float currentMicLevel READ currentMicLevel NOTIFY currentMicLevelChanged)
    Q_PROPERTY(bool micSendingSilence READ micSendingSilence NOTIFY micSendingSilenceChanged)
    Q_PROPERTY(QList<quillmere::AudioInputDevice> availableInputDevices READ availableInputDevices
                   NOTIFY availableInputDevicesChanged)
    Q_PROPERTY(QList<quillmere::AudioOutputDevice> availableOutputDevices READ
                   availableOutputDevices NOTIFY availableOutputDevicesChanged)
    Q_PROPERTY(bool callAudioConfirmed READ callAudioConfirmed NOTIFY callAudioConfirmedChanged)
    Q_PROPERTY(double micTalkFraction READ micTalkFraction NOTIFY micTalkFractionChanged)
    Q_PROPERTY(bool talkRatioReady READ talkRatioReady NOTIFY talkRatioReadyChanged)
    // Knowledge base
    Q_PROPERTY(
        QString documentText READ documentText WRITE setDocumentText NOTIFY documentTextChanged)
    Q_PROPERTY(
        QString documentName READ documentName WRITE setDocumentName NOTIFY documentNameChanged)
    Q_PROPERTY(QList<quillmere::KBDocument> knowledgeBaseDocuments READ knowledgeBaseDocuments
                   NOTIFY knowledgeBaseDocumentsChanged)
    Q_PROPERTY(QStringList processingDocumentNames READ processingDocumentNames NOTIFY
                   processingDocumentNamesChanged)
    Q_PROPERTY(bool isIngesting READ isIngesting NOTIFY isIngestingChanged)
    Q_PROPERTY(QList<quillmere::ConnectedFolder> connectedFolders READ connectedFolders NOTIFY
                   connectedFoldersChanged)
    Q_PROPERTY(
        int folderFilesDownloading READ folderFilesDownloading NOTIFY folderFilesDownloadingChanged)
    Q_PROPERTY(int importTotal READ importTotal NOTIFY importTotalChanged)
    Q_PROPERTY(int importDone READ importDone NOTIFY importDoneChanged)
    Q_PROPERTY(bool importPaused READ importPaused WRITE setImportPaused NOTIFY importPausedChanged)
    Q_PROPERTY(
        bool importWaitingForCall READ importWaitingForCall NOTIFY importWaitingForCallChanged)
    // Calendar, audio tests, sales pack
    Q_PROPERTY(
        bool calendarAccessGranted READ calendarAccessGranted NOTIFY calendarAccessGrantedChanged)
    Q_PROPERTY(QList<quillmere::UpcomingMeeting> upcomingMeetings READ upcomingMeetings NOTIFY
                   upcomingMeetingsChanged)
    Q_PROPERTY(bool micTestRunning READ micTestRunning NOTIFY micTestRunningChanged)
    Q_PROPERTY(bool micTestHeardSpeech READ micTestHeardSpeech NOTIFY micTestHeardSpeechChanged)
    Q_PROPERTY(bool micTestSilent READ micTestSilent NOTIFY micTestSilentChanged)
    Q_PROPERTY(quillmere::CallAudioTestResult callAudioTestResult READ callAudioTestResult NOTIFY
                   callAudioTestResultChanged)
    Q_PROPERTY(bool salesPackEnabled READ salesPackEnabled WRITE setSalesPackEnabled NOTIFY
                   salesPackEnabledChanged)
    Q_PROPERTY(
        QSet<QUuid> dealNotesInProgress READ dealNotesInProgress NOTIFY dealNotesInProgressChanged)

public:
    // The capture messages, shown in captureError.
    static constexpr char micStartFailedPrefix[] = "Couldn't start mic capture: ";
    static constexpr char systemAudioStartFailedPrefix[] = "Couldn't start system-audio capture: ";
    static constexpr char micSwitchFailedPrefix[] = "Couldn't switch microphone: ";
    static constexpr char deviceFallbackMessage[] =
        "Your mic switch didn't take, so recording automatically fell back to your system "
        "default microphone.";
    static constexpr char micLostMessage[] =
        "Lost microphone input after switching devices, and automatic recovery couldn't restore "
        "it. The rest of this call may be missing your audio. Check your microphone.";
    static constexpr char outputSwitchFailedMessage[] = "Couldn't switch audio output.";
    static constexpr char interruptedMessage[] =
        "Processing was interrupted when Quillmere quit, and the recording is no longer available.";
    static constexpr char recoveredImportFailedPrefix[] = "Couldn't import recovered recording: ";

    // Preference keys of the switches the model keeps.
    static constexpr char summaryOnlyModeKey[] = "summaryOnlyMode";
    static constexpr char callAudioConfirmedKey[] = "com.quillmere.callAudioConfirmed";

    // Runs the whole start-up: loads the meetings, sweeps the recording folders, builds and
    // wires every service without starting any server, capture or download. Throws
    // AppPathsError, before anything on disk is touched, when the data folder cannot be had.
    explicit AppModel(AppServices services = AppServices::production(), QObject* parent = nullptr);
    ~AppModel() override;

    // The loopback port of a server role for a user: the base below uid 501, else blocks of
    // 20 ports for 40 users.
    static int modelPort(int basePort, quint32 uid);
    // Deletes the shared HTTP cache files a previous version may have left.
    static void disableHTTPCache();

    // The edits below take their ids and texts by value: callers pass them straight from the
    // model's own lists, which an edit replaces before it is done with them.

    // Call lifecycle.
    void prepareNewMeeting();
    void startRecording();
    void pauseRecording();
    void resumeRecording();
    void switchMicDevice(const std::optional<QString>& uid);
    // Stop and hand the meeting to the post-call queue / stop and throw it away. Asked while the
    // capture is still starting, either is carried out as soon as the start settles.
    void processRecording();
    void discardRecording();
    // Sets (or clears) a meeting's account and person; an unknown meeting changes nothing.
    void tagSession(QUuid sessionID, std::optional<QUuid> accountID,
                    std::optional<QUuid> contactID);

    // Reminders: sends a copy of a meeting's action item as a main-thread task (returns at
    // once); copies the completion of every linked reminder onto its item.
    void sendToReminders(ActionItem item, QUuid sessionID);
    void syncReminderCompletionStates();
    // Calendar: reads whether access is granted (and then refreshes the list); rebuilds the
    // calls of the next 24 hours while access is granted; asks for access as a main-thread
    // task, then refreshes.
    void refreshCalendarAccessStatus();
    void refreshUpcomingMeetings();
    void connectCalendar();

    // Devices.
    void refreshInputDevices();
    void refreshOutputDevices();
    void switchOutputDevice(const std::optional<QString>& uid);

    // Published state.
    bool serversReady() const { return serversReady_; }
    const std::optional<QString>& serverError() const { return serverError_; }
    bool consentGiven() const { return consentGiven_; }
    void setConsentGiven(bool value);
    bool updateRequiredBlock() const { return updateRequiredBlock_; }
    void setUpdateRequiredBlock(bool value);
    bool updatedTermsPending() const { return updatedTermsPending_; }
    void setUpdatedTermsPending(bool value);
    bool summaryOnlyMode() const { return summaryOnlyMode_; }
    void setSummaryOnlyMode(bool value);
    bool isCapturing() const { return isCapturing_; }
    bool isCaptureStarting() const { return isCaptureStarting_; }
    const std::optional<QString>& captureError() const { return captureError_; }
    bool micSeemsQuiet() const { return micSeemsQuiet_; }
    float currentMicLevel() const { return currentMicLevel_; }
    bool micSendingSilence() const { return micSendingSilence_; }
    const QList<AudioInputDevice>& availableInputDevices() const { return availableInputDevices_; }
    const std::optional<QString>& selectedInputDeviceUID() const { return selectedInputDeviceUID_; }
    void setSelectedInputDeviceUID(const std::optional<QString>& uid);
    const QList<AudioOutputDevice>& availableOutputDevices() const
    {
        return availableOutputDevices_;
    }
    const std::optional<QString>& selectedOutputDeviceUID() const
    {
        return selectedOutputDeviceUID_;
    }
    void setSelectedOutputDeviceUID(const std::optional<QString>& uid);
    const QString& liveNotes() const { return liveNotes_; }
    void setLiveNotes(const QString& value);
    const QString& liveTitle() const { return liveTitle_; }
    void setLiveTitle(const QString& value);
    const std::optional<QUuid>& pendingAccountID() const { return pendingAccountID_; }
    void setPendingAccountID(const std::optional<QUuid>& id);
    const std::optional<QUuid>& pendingContactID() const { return pendingContactID_; }
    void setPendingContactID(const std::optional<QUuid>& id);
    bool callAudioConfirmed() const { return callAudioConfirmed_; }
    // Also stores the value as the preference, on every assignment.
    void setCallAudioConfirmed(bool value);
    double micTalkFraction() const { return micTalkFraction_; }
    bool talkRatioReady() const { return talkRatioReady_; }
    const QList<CallSession>& callSessions() const { return callSessions_; }
    // Publishes the list, then saves it (meetings still being captured are not written).
    void setCallSessions(const QList<CallSession>& sessions);
    const QString& documentText() const { return documentText_; }
    void setDocumentText(const QString& value);
    const QString& documentName() const { return documentName_; }
    void setDocumentName(const QString& value);
    const QList<KBDocument>& knowledgeBaseDocuments() const { return knowledgeBaseDocuments_; }
    const QStringList& processingDocumentNames() const { return processingDocumentNames_; }
    bool isIngesting() const { return isIngesting_; }
    const std::optional<QString>& documentUploadError() const { return documentUploadError_; }
    void setDocumentUploadError(const std::optional<QString>& message);
    const std::optional<QString>& remindersError() const { return remindersError_; }
    const QList<UpcomingMeeting>& upcomingMeetings() const { return upcomingMeetings_; }
    bool calendarAccessGranted() const { return calendarAccessGranted_; }
    const std::optional<QString>& calendarError() const { return calendarError_; }
    const QList<LiveAutoAnswer>& liveAutoAnswers() const { return liveAutoAnswers_; }
    void setLiveAutoAnswers(const QList<LiveAutoAnswer>& answers);
    bool micTestRunning() const { return micTestRunning_; }
    bool micTestHeardSpeech() const { return micTestHeardSpeech_; }
    bool micTestSilent() const { return micTestSilent_; }
    const CallAudioTestResult& callAudioTestResult() const { return callAudioTestResult_; }
    bool salesPackEnabled() const { return salesPackEnabled_; }
    void setSalesPackEnabled(bool value);
    // The stored user role changed: unless the user set the sales-pack switch themselves, the
    // switch follows the role's default at once (nothing is stored).
    void followUserRole();
    const QSet<QUuid>& dealNotesInProgress() const { return dealNotesInProgress_; }
    const QList<ConnectedFolder>& connectedFolders() const { return connectedFolders_; }
    int folderFilesDownloading() const { return folderFilesDownloading_; }
    int importTotal() const { return importTotal_; }
    int importDone() const { return importDone_; }
    bool importPaused() const { return importPaused_; }
    void setImportPaused(bool value);
    // Imports wait while a call is recorded.
    bool importWaitingForCall() const { return isCapturing_ && importDone_ < importTotal_; }

    // The services, for the screens that use one directly and for tests.
    const AppServices& services() const { return services_; }
    AccountStore& accountStore() const { return *accountStore_; }
    EventStore& eventStore() const { return *eventStore_; }
    AudioCapture& audioCapture() const { return *audioCapture_; }
    SystemAudioCapture& systemAudioCapture() const { return *systemAudioCapture_; }
    TalkRatioTracker& talkRatioTracker() const { return *talkRatioTracker_; }
    PostCallProcessor& postCallProcessor() const { return *postCallProcessor_; }
    LiveWhisperServer& liveWhisperServer() const { return *liveWhisperServer_; }
    LiveTranscriber& liveTranscriber() const { return *liveTranscriber_; }
    LiveTranscriber& liveTranscriberYou() const { return *liveTranscriberYou_; }
    OnDemandModelServer& answerModel() const { return *answerModel_; }
    OnDemandModelServer* rerankModel() const { return rerankModel_.get(); }
    OnDemandModelServer* embedServer() const { return embedServer_.get(); }
    ModelDownloader& modelDownloader() const { return *modelDownloader_; }
    const QString& modelsDir() const { return modelsDir_; }
    const BundledRuntime::AnswerModelChoice& answerModelChoice() const
    {
        return answerModelChoice_;
    }
    std::optional<QUuid> currentSessionID() const { return currentSessionID_; }

    // --- Model servers, model downloads and live lookups ----------------------------------
    // Re-reads which model files are installed: the post-call Whisper model and the answer
    // model (switched in place when its file changes); ends the post-call wait for models.
    void refreshModelChoices();
    // Starts the embedding server and, once it answers, the knowledge base, the model
    // downloads and the intent matcher. Returns at once; only the first call does anything.
    void startServersIfNeeded();
    // Starts the answer server ahead of a question.
    void preloadAnswerModel();
    // The knowledge base and the lookup-intent matcher; null until the servers started.
    KnowledgeBase* knowledgeBase() const { return knowledgeBase_.get(); }
    LiveIntentMatcher* liveIntentMatcher() const { return liveIntentMatcher_.get(); }

    // A question typed in the live panel: a card at once, answered beside the spoken lookups.
    void askInLivePanel(const QString& text);
    // A card's close button; a lookup still running for it then changes nothing.
    void dismissLiveAutoAnswer(QUuid id);
    // One knowledge-base question in the call languages; never fails (an error becomes the
    // answer of an empty result).
    QCoro::Task<QueryResult> query(QString question, std::optional<double> minConfidence, bool live,
                                   std::optional<QString> answerLanguage);

    // The message when the embedding server does not start: prefix, the error, suffix.
    static constexpr char serversFailedPrefix[] = "Quillmere’s AI models couldn’t start: ";
    static constexpr char serversFailedSuffix[] = ". Quit and reopen Quillmere to try again.";
    // That message for a cause that is itself a sentence: its full stop is not doubled, and a
    // cause that already says to quit and reopen gets no second such advice.
    static QString serversFailedMessage(const QString& cause);
    static constexpr char queryFailedPrefix[] = "Query failed: ";
    static constexpr double liveIntentThreshold = 0.33;
    // Lower-case phrases that announce a lookup in the user's own speech.
    static const QStringList& liveLookupIntentPhrases();
    // The sentences the intent matcher compares the user's speech with, for these languages.
    static QStringList liveIntentExemplars(const QStringList& callLanguages);
    // ---------------------------------------------------------------------------------------
    // Documents, connected folders, meeting edits, follow-ups, Markdown export, audio tests

    // One queued document import.
    struct PendingImport
    {
        QUuid id; // the document's id in the store, the knowledge base and the list
        QString name;
        QDateTime addedAt;
        QUrl fileURL;             // the stored copy, or the file inside a connected folder
        bool isNewUpload = false; // a picked file whose stored copy goes when its import fails
        friend bool operator==(const PendingImport&, const PendingImport&) = default;
    };
    struct ImportFailure
    {
        QString name;
        QString reason;
        bool inFolder = false;
    };

    static constexpr char pastedTextFailedPrefix[] = "Couldn\u2019t add this document: ";
    static constexpr char factFailedPrefix[] = "Couldn't add to knowledge base: ";
    static constexpr char documentExportFailedPrefix[] = "Couldn't export ";
    static constexpr char exportMeetingsFailedPrefix[] = "Couldn't export meetings: ";
    static constexpr char exportPanelMessage[] =
        "Choose a folder for your meetings. Each meeting is saved as a Markdown file.";
    static constexpr char exportPanelButton[] = "Export Here";
    static constexpr char micTestFailedPrefix[] = "Couldn't start the microphone: ";
    static constexpr char callAudioTestFailedMessage[] = "Couldn't start call-audio capture.";
    static constexpr char testChimeFileName[] = "quillmere-test-chime.wav";
    static constexpr char setupTestFilePrefix[] = "quillmere-setup-test-";

    // Uses a knowledge base on servers of the caller's choosing in place of the one the
    // servers' start makes (benchmarks and tests run it on stand-ins).
    void adoptKnowledgeBase(std::unique_ptr<KnowledgeBase> knowledgeBase);
    // Queues every stored document; run once, when the servers have started.
    void loadPersistedKnowledgeBaseDocuments();

    // Documents. Picked files and folders (folders are connected); the pasted text under its
    // name; a document's removal, new name and a copy of its stored file chosen through a save
    // panel (a failure shows in documentUploadError).
    void ingestFiles(const QList<QUrl>& urls);
    void ingestDocument();
    void deleteDocument(QUuid id);
    void renameDocument(QUuid id, QString name);
    QCoro::Task<void> exportDocument(QUuid id);
    // The message of an import run with failures.
    static QString importFailureMessage(const QList<ImportFailure>& failures);

    // Connected folders. connectFolder gives the folder's number of files, or none when it is,
    // lies in or holds a connected folder.
    std::optional<int> connectFolder(const QUrl& folder);
    void disconnectFolder(QUuid id);
    void syncConnectedFolders(bool loadUnchanged);
    std::optional<ConnectedFolder> connectedFolder(const QUuid& documentID) const;

    // Meeting edits. Unknown meetings, items and facts change nothing.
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
    // Only a done or failed meeting is deleted, with its recording folder.
    void deleteMeeting(QUuid sessionID);

    // The answer model again after processing: both return at once and store their result
    // when it comes; the draft stores nothing.
    void retrySummary(QUuid sessionID);
    void generateDealNotes(QUuid sessionID);
    QCoro::Task<std::optional<QString>> draftFollowUp(QUuid sessionID);
    std::optional<QString> contactEmail(const QUuid& sessionID) const;

    // Markdown export.
    QString meetingMarkdown(const CallSession& session) const;
    static QString meetingFileName(const CallSession& session);
    // Writes every done or failed meeting into `folder`; the count, or MeetingExportError.
    int exportMeetings(const QString& folder);
    QCoro::Task<void> exportAllMeetingsWithPanel();

    // Audio tests.
    void startMicTest();
    void stopMicTest();
    void playTestSound();
    QCoro::Task<void> runCallAudioTest();
    // Deletes the test recordings an earlier run left; the chime stays.
    static void removeLeftoverSetupTestFiles();
    // The private folder of the test files (mode 0700, owned by this user), created when
    // missing; none when it cannot be had safely.
    static std::optional<QString> audioTestDirectory();
    // The chime, written once; none when it cannot be made.
    static std::optional<QString> testToneURL();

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
    void micSeemsQuietChanged();
    void currentMicLevelChanged();
    void micSendingSilenceChanged();
    void availableInputDevicesChanged();
    void selectedInputDeviceUIDChanged();
    void availableOutputDevicesChanged();
    void selectedOutputDeviceUIDChanged();
    void liveNotesChanged();
    void liveTitleChanged();
    void pendingAccountIDChanged();
    void pendingContactIDChanged();
    void callAudioConfirmedChanged();
    void micTalkFractionChanged();
    void talkRatioReadyChanged();
    void callSessionsChanged();
    void documentTextChanged();
    void documentNameChanged();
    void knowledgeBaseDocumentsChanged();
    void processingDocumentNamesChanged();
    void isIngestingChanged();
    void documentUploadErrorChanged();
    void remindersErrorChanged();
    void upcomingMeetingsChanged();
    void calendarAccessGrantedChanged();
    void calendarErrorChanged();
    void liveAutoAnswersChanged();
    void micTestRunningChanged();
    void micTestHeardSpeechChanged();
    void micTestSilentChanged();
    void callAudioTestResultChanged();
    void salesPackEnabledChanged();
    void dealNotesInProgressChanged();
    void connectedFoldersChanged();
    void folderFilesDownloadingChanged();
    void importTotalChanged();
    void importDoneChanged();
    void importPausedChanged();
    void importWaitingForCallChanged();

private:
    enum class DeferredStop { none, process, discard };

    // Start-up steps.
    void sweepOrphanedRecordings();
    void buildServers();
    void wireCallbacks();
    void loadMeetings();
    void addKeptRecordings();
    void resumeInterruptedProcessing();
    void importRecoveredRecordingsIfAny();
    // False when a copy failed (the message is in captureError).
    bool importRecoveredRecording(const QString& folder, const QString& title);
    void observeTermination();
    void observeEventStore();

    // Call lifecycle.
    QCoro::Task<void> startSystemAudio(QUuid sessionID, QString themPath);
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

    // Termination: stops the model servers, the auxiliary programs and the live whisper-server.
    Q_SLOT void applicationWillTerminate();
    void stopModelServers();

    // Assignments of published state.
    template <typename T, typename Signal> bool assign(T& member, const T& value, Signal changed);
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
    void setRemindersError(const std::optional<QString>& message);
    void setUpcomingMeetings(const QList<UpcomingMeeting>& meetings);
    void setCalendarAccessGranted(bool value);
    void setCalendarError(const std::optional<QString>& message);
    void setImportTotal(int value);
    void setImportDone(int value);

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
    QList<AudioInputDevice> availableInputDevices_;
    std::optional<QString> selectedInputDeviceUID_;
    QList<AudioOutputDevice> availableOutputDevices_;
    std::optional<QString> selectedOutputDeviceUID_;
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
    QString documentText_;
    QString documentName_;
    QList<KBDocument> knowledgeBaseDocuments_;
    QStringList processingDocumentNames_;
    bool isIngesting_ = false;
    std::optional<QString> documentUploadError_;
    std::optional<QString> remindersError_;
    QList<UpcomingMeeting> upcomingMeetings_;
    bool calendarAccessGranted_ = false;
    std::optional<QString> calendarError_;
    QList<LiveAutoAnswer> liveAutoAnswers_;
    bool micTestRunning_ = false;
    bool micTestHeardSpeech_ = false;
    bool micTestSilent_ = false;
    CallAudioTestResult callAudioTestResult_;
    bool salesPackEnabled_ = false;
    QSet<QUuid> dealNotesInProgress_;
    QList<ConnectedFolder> connectedFolders_;
    int folderFilesDownloading_ = 0;
    int importTotal_ = 0;
    int importDone_ = 0;
    bool importPaused_ = false;

    // Private state.
    double micSilentSeconds_ = 0.0;
    std::optional<QUuid> currentSessionID_;
    DeferredStop deferredStop_ = DeferredStop::none;
    bool callAudioTestRunning_ = false;
    float callAudioTestPeak_ = 0.0f;
    bool micTestSawSignal_ = false;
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

    // --- Model servers, model downloads and live lookups (private) ------------------------
    QCoro::Task<void> startServers();
    void startModelDownloads();
    void handleInstalledModel(const QString& file);
    void wireLiveLookups();
    void handleLiveUtterance(const QString& text);
    QCoro::Task<void> handleLiveSelfLookup(QString text);
    QList<QUuid> beginLiveLookups(const QStringList& questions, LiveAutoAnswer::Origin origin);
    void enqueueLiveLookup(std::function<QCoro::Task<void>()> operation);
    void finishLiveLookup(const QUuid& id, const QueryResult& result);
    QCoro::Task<void> checkLiveAnswer(QUuid id, QueryResult result);
    QCoro::Task<void> answerTypedQuestion(QUuid id, QString question);
    std::optional<qsizetype> liveAutoAnswerIndex(const QUuid& id) const;

    // Set by the first start: a second call cannot start a second server, and a failed start
    // is not tried again in this run.
    bool serversStartAsked_ = false;
    // The embedding server between its launch and its first answer, for quitting meanwhile.
    std::shared_ptr<OnDemandModelServer> startingEmbedServer_;
    struct ThemUtterance
    {
        QString text;
        QDateTime at;
    };
    std::optional<ThemUtterance> lastThemUtterance_;
    // Destroyed before the servers they use.
    std::unique_ptr<KnowledgeBase> knowledgeBase_;
    std::unique_ptr<LiveIntentMatcher> liveIntentMatcher_;
    std::unique_ptr<LiveLookupChain> liveLookupTail_;
    // ---------------------------------------------------------------------------------------
    // Documents, connected folders, meeting edits, follow-ups, Markdown export, audio tests

    // A picked file on its way into the document store.
    struct PickedFile
    {
        QUuid id;
        QString path;
        QString name;
    };
    QCoro::Task<void> storePickedFiles();
    void enqueueImports(const QList<PendingImport>& items);
    QCoro::Task<void> runImportQueue();
    void finishImportRun();
    void restartFolderWatcher();
    void scheduleFolderSync();
    void removeFolderDocuments(const QSet<QUuid>& ids);
    bool isInConnectedFolder(const QUrl& file) const;
    void setKnowledgeBaseDocuments(const QList<KBDocument>& documents);
    void setProcessingDocumentNames(const QStringList& names);
    void setIsIngesting(bool value);
    void setConnectedFolders(const QList<ConnectedFolder>& folders);
    void setFolderFilesDownloading(int value);
    void setDealNotesInProgress(const QSet<QUuid>& ids);
    void setMicTestRunning(bool value);
    void setMicTestHeardSpeech(bool value);
    void setMicTestSilent(bool value);
    void setCallAudioTestResult(const CallAudioTestResult& result);
    static std::optional<QString> setupTestURL();
    QCoro::Task<void> ingestPastedText(QString text, QString name);
    QCoro::Task<void> confirmFact(QUuid sessionID, QUuid factID, QString text, QString name);
    QCoro::Task<void> summarizeAgain(QUuid sessionID, QList<TranscriptTurn> transcript,
                                     QString language);
    QCoro::Task<void> extractDealNotes(QUuid sessionID, QList<TranscriptTurn> transcript,
                                       QString language);

    // Picks whose files are still being copied into the store, in the order they were made.
    QList<QList<PickedFile>> pickedBatches_;
    bool storingPickedFiles_ = false;
    QList<PendingImport> importQueue_;
    bool importWorkerRunning_ = false;
    QSet<QUuid> removedWhileImporting_;
    QList<ImportFailure> importFailures_;
    bool folderSyncScheduled_ = false;
    std::optional<QString> micTestURL_;
    std::unique_ptr<FolderWatcher> folderWatcher_;
    std::unique_ptr<TestTonePlayer> testTonePlayer_;
};

} // namespace quillmere
