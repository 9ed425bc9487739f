#include "app/AppModel.h"

#include "app/AudioDevices.h"
#include "app/AudioTests.h"
#include "app/CalendarReminders.h"
#include "app/DocumentLibrary.h"

#include "app/LevelMonitor.h"
#include "app/LiveLookups.h"
#include "app/Published.h"
#include "audio/AudioCapture.h"
#include "audio/SystemAudioCapture.h"
#include "audio/TalkRatioTracker.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/live/LiveIntentMatcher.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "platform/TerminationSignals.h"
#include "platform/UserFacingError.h"
#include "platform/calendar/VdirEventStore.h"
#include "postcall/PostCallProcessor.h"
#include "records/AccountStore.h"
#include "records/CallLanguages.h"
#include "records/JsonConventions.h"
#include "records/MeetingStore.h"
#include "records/SalesPack.h"
#include "runtime/BackgroundSubprocesses.h"
#include "runtime/ModelDownloader.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "runtime/SessionRecordingStore.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {

// The capture messages, shown in captureError.
constexpr char micStartFailedPrefix[] = "Couldn't start mic capture: ";
constexpr char systemAudioStartFailedPrefix[] = "Couldn't start system-audio capture: ";
constexpr char micSwitchFailedPrefix[] = "Couldn't switch microphone: ";
constexpr char deviceFallbackMessage[] =
    "Your mic switch didn't take, so recording automatically fell back to your system "
    "default microphone.";
constexpr char micLostMessage[] =
    "Lost microphone input after switching devices, and automatic recovery couldn't restore "
    "it. The rest of this call may be missing your audio. Check your microphone.";
constexpr char serverLostMessage[] = "The sound server was lost, so recording stopped.";
constexpr char outputMissingMessage[] = "Couldn't find a sound output to capture call audio from.";
constexpr char microphoneGoneMessage[] =
    "The microphone was lost, so recording your side of the call stopped.";
constexpr char interruptedMessage[] =
    "Processing was interrupted when Quillmere quit, and the recording is no longer available.";
constexpr char recoveredImportFailedPrefix[] = "Couldn't import recovered recording: ";

constexpr char summaryOnlyModeKey[] = "summaryOnlyMode";

constexpr float meterFullScale = 0.3f;
constexpr float meterFall = 0.15f;
constexpr float nearSilence = 0.0002f;
constexpr double nearSilenceSeconds = 15.0;
constexpr float quietPeak = 0.15f;
constexpr float quietGain = 4.99f;
constexpr float systemAudioHeard = 0.02f;

QString fileIn(const QUrl& folder, const char* name)
{
    return folder.toLocalFile() + QLatin1Char('/') + QLatin1String(name);
}

// Deletes the shared HTTP cache files a previous version may have left.
void disableHTTPCache()
{
    // No network access manager of this application is given a disk cache; these are the
    // files an older version's shared cache may have left.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/com.quillmere.app");
    for (const char* name : {"Cache.db", "Cache.db-shm", "Cache.db-wal"})
        QFile::remove(folder + QLatin1Char('/') + QLatin1String(name));
    QDir(folder + QStringLiteral("/fsCachedData")).removeRecursively();
}

} // namespace

AppModel::AppModel(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    // 1. Stored switches.
    summaryOnlyMode_ = Preferences::boolValue(QLatin1String(summaryOnlyModeKey)).value_or(false);
    callAudioConfirmed_ =
        Preferences::boolValue(QLatin1String(callAudioConfirmedKey)).value_or(false);

    // 2. Captures, tracker, level monitor, event store, accounts.
    audioCapture_ = std::make_unique<AudioCapture>();
    systemAudioCapture_ = std::make_unique<SystemAudioCapture>();
    talkRatioTracker_ = std::make_unique<TalkRatioTracker>();
    systemLevelMonitor_ = std::make_unique<LevelMonitor>(services_.steadyNow);
    eventStore_ =
        services_.makeEventStore ? services_.makeEventStore() : std::make_unique<VdirEventStore>();
    // 3. Every store lives in the data folder: without it the application cannot start, and
    // nothing below may touch the disk.
    AppPaths::applicationSupport();
    accountStore_ = std::make_unique<AccountStore>();
    modelsDir_ = BundledRuntime::modelsDirectory();

    // 4-6.
    salesPackEnabled_ = SalesPack::isEnabled();
    documentLibrary_ = std::make_unique<DocumentLibrary>(services_, knowledgeBase_,
                                                         [this] { return isCapturing_; });
    audioDevices_ = std::make_unique<AudioDevices>(
        services_, [this](const QString& message) { setCaptureError(message); });
    disableHTTPCache();
    audioTests_ = std::make_unique<AudioTests>(*this);
    liveLookups_ = std::make_unique<LiveLookups>(*this);
    AudioTests::removeLeftoverSetupTestFiles();

    // 7-15.
    sweepOrphanedRecordings();
    buildServers();

    // 16-17.
    wireCallbacks();

    // 18-20.
    loadMeetings();
    addKeptRecordings();

    // 21. Calls a previous run did not finish.
    resumeInterruptedProcessing();
    importRecoveredRecordingsIfAny();
    // A run that ended between a meeting's processing and this clean-up left its originals.
    removeImportedOriginals();

    // 22-23.
    observeTermination();
    calendarReminders_ = std::make_unique<CalendarReminders>(*this);
    calendarReminders_->syncReminderCompletionStates();
}

AppModel::~AppModel()
{
    // The captures call back from their own threads into the services below them.
    audioCapture_.reset();
    systemAudioCapture_.reset();
    // A model that goes without the application quitting (start-up failed, a test) leaves no
    // model server running: nothing could stop it later.
    stopModelServers();
}

int AppModel::modelPort(int basePort, quint32 uid)
{
    return ModelServer::portFor(basePort, uid);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void AppModel::sweepOrphanedRecordings()
{
    // Only the folders of meetings still waiting for post-call work survive; a folder no stored
    // meeting names is a call cut short by a crash, which the sweep moves aside for recovery.
    // The meetings are read once: the list looked at here is the one published later.
    loadedMeetings_ = meetingStore_.load();
    QList<QUrl> keeping;
    QList<QUrl> stored;
    for (const CallSession& session : std::as_const(loadedMeetings_)) {
        stored.append(session.sessionDirectory);
        if (session.status.isPending())
            keeping.append(session.sessionDirectory);
    }
    // The folders are dealt with on return; orphaned programs and their files finish on their own.
    SessionRecordingStore::sweepOrphanedSessions(keeping, stored);
}

void AppModel::buildServers()
{
    const auto port = [this](int base) {
        return services_.port ? services_.port(base) : modelPort(base, services_.userID);
    };
    const bool holdDuringMeetings = !BundledRuntime::isLowMemoryMac(services_.physicalMemory);

    // 8. Post-call transcription models.
    const QString turbo =
        modelsDir_ + QLatin1Char('/') + QLatin1String(BundledRuntime::turboTranscriptionModelFile);
    whisperModelPath_ = QFileInfo::exists(turbo)
                            ? turbo
                            : modelsDir_ + QLatin1Char('/') +
                                  QLatin1String(BundledRuntime::largeTranscriptionModelFile);
    whisperFallbackModelPath_ =
        modelsDir_ + QLatin1Char('/') + QLatin1String(BundledRuntime::englishLiveModelFile);

    // 9-10. The answer server.
    answerModelChoice_ = BundledRuntime::answerModelChoice(modelsDir_, services_.physicalMemory);
    answerModel_ = std::make_unique<OnDemandModelServer>(
        std::make_shared<ModelServer>(port(ModelServer::answerBasePort), answerModelChoice_.path,
                                      BundledRuntime::answerModelArgs(answerModelChoice_.path)),
        answerModelChoice_.verdictFirst, holdDuringMeetings);

    // 11. The rerank server, when its model is here.
    const QString rerankPath =
        modelsDir_ + QLatin1Char('/') + QLatin1String(BundledRuntime::rerankModelFile);
    if (QFileInfo::exists(rerankPath)) {
        rerankModel_ = std::make_unique<OnDemandModelServer>(
            std::make_shared<ModelServer>(port(ModelServer::rerankBasePort), rerankPath,
                                          ModelServer::rerankArgs()),
            true, holdDuringMeetings);
    }

    // 12-15.
    modelDownloader_ = std::make_unique<ModelDownloader>(modelsDir_, services_.physicalMemory);
    postCallProcessor_ = std::make_unique<PostCallProcessor>(
        whisperModelPath_, whisperFallbackModelPath_, *answerModel_);
    liveWhisperServer_ = std::make_unique<LiveWhisperServer>(
        [modelsDir = modelsDir_] { return BundledRuntime::liveModelPath(modelsDir); },
        port(ModelServer::liveWhisperBasePort));
    liveWhisperClient_ =
        std::make_unique<LiveWhisperClient>(port(ModelServer::liveWhisperBasePort));
    liveTranscriber_ =
        std::make_unique<LiveTranscriber>(liveWhisperClient_.get(), liveWhisperServer_.get());
    liveTranscriberYou_ =
        std::make_unique<LiveTranscriber>(liveWhisperClient_.get(), liveWhisperServer_.get());
}

void AppModel::wireCallbacks()
{
    // 1. Post-call updates arrive on the main thread.
    connect(postCallProcessor_.get(), &PostCallProcessor::sessionUpdated, this,
            [this](const CallSession& session) { handleSessionUpdate(session); });
    // The update above has just been saved; a meeting no longer listed has nothing to save.
    postCallProcessor_->setResultSaved([this](const CallSession& result) {
        const qsizetype index = sessionIndex(result.id);
        return index < 0 || meetingStore_.isSaved(callSessions_[index]);
    });

    // 4. Asked on the microphone's thread: only the monitor is touched there.
    audioCapture_->systemLevelProvider = [monitor = systemLevelMonitor_.get()] {
        return monitor->freshLevel();
    };
    // 5, 8, 9: microphone reports become main tasks. A destroyed model drops them.
    audioCapture_->onLevel = [this](float rms, double duration, bool isRealSpeech) {
        QMetaObject::invokeMethod(
            this,
            [this, rms, duration, isRealSpeech] { handleMicLevel(rms, duration, isRealSpeech); },
            Qt::QueuedConnection);
    };
    audioCapture_->onBuffer = [this](const PcmBuffer& buffer, bool isRealSpeech) {
        QMetaObject::invokeMethod(
            this,
            [this, buffer, isRealSpeech] {
                if (!audioTests_->holdsCaptures())
                    liveTranscriberYou_->ingest(buffer, isRealSpeech);
            },
            Qt::QueuedConnection);
    };
    audioCapture_->onGainCalibrated = [this](float gain, float meanPeak) {
        QMetaObject::invokeMethod(
            this,
            [this, gain, meanPeak] { setMicSeemsQuiet(meanPeak < quietPeak && gain >= quietGain); },
            Qt::QueuedConnection);
    };
    // 10-11.
    connect(
        audioCapture_.get(), &AudioCapture::deviceFallback, this,
        [this] {
            audioDevices_->setSelectedInputDeviceUID(std::nullopt);
            setCaptureError(QString::fromUtf8(deviceFallbackMessage));
        },
        Qt::QueuedConnection);
    connect(
        audioCapture_.get(), &AudioCapture::switchFailed, this,
        [this] { setCaptureError(QString::fromUtf8(micLostMessage)); }, Qt::QueuedConnection);
    // Either capture, or both, may find the sound server gone for good; the message is the same.
    // A capture that runs for a set-up test, not a call, leaves the call's message alone.
    const auto lossMessage = [this](const char* message) {
        return [this, message] {
            if (isCapturing_)
                setCaptureError(QString::fromUtf8(message));
        };
    };
    connect(audioCapture_.get(), &AudioCapture::serverLost, this, lossMessage(serverLostMessage),
            Qt::QueuedConnection);
    connect(systemAudioCapture_.get(), &SystemAudioCapture::serverLost, this,
            lossMessage(serverLostMessage), Qt::QueuedConnection);
    connect(systemAudioCapture_.get(), &SystemAudioCapture::outputMissing, this,
            lossMessage(outputMissingMessage), Qt::QueuedConnection);
    connect(audioCapture_.get(), &AudioCapture::microphoneLost, this,
            lossMessage(microphoneGoneMessage), Qt::QueuedConnection);

    // 6. In this order: the test peak and call-audio confirmation, the monitor write on the
    // calling thread, then the talk time.
    systemAudioCapture_->onLevel = [this, monitor = systemLevelMonitor_.get(),
                                    tracker = talkRatioTracker_.get()](float rms, double duration) {
        QMetaObject::invokeMethod(
            this, [this, rms] { handleSystemLevel(rms); }, Qt::QueuedConnection);
        monitor->store(rms);
        QMetaObject::invokeMethod(
            tracker, [tracker, rms, duration] { tracker->recordSystem(rms, duration); },
            Qt::QueuedConnection);
    };
    // 7.
    systemAudioCapture_->onBuffer = [this](const PcmBuffer& buffer, float rms) {
        QMetaObject::invokeMethod(
            this,
            [this, buffer, rms] {
                if (!audioTests_->holdsCaptures())
                    liveTranscriber_->ingest(buffer, rms >= systemAudioHeard);
            },
            Qt::QueuedConnection);
    };

    // 2-3. Utterances of either side.
    liveLookups_->wire();

    // 17. Talk share and warm-up, delivered on the main thread's queue.
    connect(talkRatioTracker_.get(), &TalkRatioTracker::micSecondsChanged, this,
            &AppModel::applyTalkTimes, Qt::QueuedConnection);
    connect(talkRatioTracker_.get(), &TalkRatioTracker::systemSecondsChanged, this,
            &AppModel::applyTalkTimes, Qt::QueuedConnection);
    connect(talkRatioTracker_.get(), &TalkRatioTracker::isWarmedUpChanged, this,
            &AppModel::setTalkRatioReady, Qt::QueuedConnection);
}

void AppModel::loadMeetings()
{
    setCallSessions(std::exchange(loadedMeetings_, {}));
}

void AppModel::addKeptRecordings()
{
    const QList<CallSession> kept = SessionRecordingStore::migrateKeptRecordings();
    QList<CallSession> sessions = callSessions_;
    bool added = false;
    for (const CallSession& record : kept) {
        if (sessionIndex(record.id) < 0) {
            sessions.append(record);
            added = true;
        }
    }
    if (added) {
        std::stable_sort(
            sessions.begin(), sessions.end(),
            [](const CallSession& a, const CallSession& b) { return a.startedAt < b.startedAt; });
        setCallSessions(sessions);
    }

    // Kept folders whose recording now lives on as a stored meeting are cleaned up.
    QList<QUrl> migrated;
    for (const CallSession& record : kept) {
        const QString file = meetingStore_.directory() + QLatin1Char('/') +
                             Json::fromUuid(record.id) + QStringLiteral(".json");
        if (QFileInfo::exists(file))
            migrated.append(record.sessionDirectory);
    }
    SessionRecordingStore::removeKeptAudio(migrated);
}

void AppModel::resumeInterruptedProcessing()
{
    const QList<CallSession> sessions = callSessions_;
    for (CallSession session : sessions) {
        // A meeting stored while still being recorded (by another version, or copied in) is a
        // call that ended with its run: no call is live at start-up.
        if (!session.status.isPending() && !session.status.isCapturing())
            continue;
        const qsizetype index = sessionIndex(session.id);
        // A recovered call may hold only the microphone's side: the other side is needed only
        // when it was recorded.
        const bool youExists = QFileInfo::exists(session.youRecordingURL.toLocalFile());
        const bool themNeeded = session.themStartedAt.has_value();
        if (youExists &&
            (!themNeeded || QFileInfo::exists(session.themRecordingURL.toLocalFile()))) {
            if (session.status.isCapturing() && index >= 0) {
                session.status = CallSession::Status::queued();
                QList<CallSession> changed = callSessions_;
                changed[index] = session;
                setCallSessions(changed);
            }
            postCallProcessor_->enqueue(session);
            continue;
        }
        if (index < 0)
            continue;
        QList<CallSession> changed = callSessions_;
        changed[index].status = CallSession::Status::failed(QString::fromUtf8(interruptedMessage));
        setCallSessions(changed);
    }
}

void AppModel::importRecoveredRecordingsIfAny()
{
    static const QString recovered = QStringLiteral("RECOVERED-");
    const QDir debug(SessionRecordingStore::debugDir());
    for (const QFileInfo& entry : debug.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (!name.startsWith(recovered))
            continue;
        const QString title =
            QStringLiteral("Recovered call \u2014 ") + QString(name).remove(recovered);
        // A folder whose import failed keeps its name and is offered again at the next launch.
        // It names its meeting before the import: renamed without that, nothing would remove it,
        // and left as it is, each launch would import it once more.
        const QUuid id = QUuid::createUuid();
        QString error;
        if (!SessionRecordingStore::noteImportedMeeting(entry.absoluteFilePath(), id, &error)) {
            setCaptureError(QString::fromUtf8(recoveredImportFailedPrefix) + error);
            continue;
        }
        if (importRecoveredRecording(entry.absoluteFilePath(), title, id))
            SessionRecordingStore::markImported(entry.absoluteFilePath(), id);
    }
}

void AppModel::removeImportedOriginals()
{
    // Only what is on disk counts: a meeting is done with its originals once its file says its
    // processing is done. A failed processing deleted the meeting's own copy, so the originals
    // stay as the only copy of the call.
    const QString meetings = meetingStore_.directory();
    SessionRecordingStore::removeImportedOriginals([&meetings](const QUuid& id) {
        QFile file(meetings + QLatin1Char('/') + Json::fromUuid(id) + QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        try {
            return decodeCallSession(file.readAll()).status.kind() ==
                   CallSession::Status::Kind::done;
        } catch (const std::exception&) {
            return false;
        }
    });
}

bool AppModel::importRecoveredRecording(const QString& folder, const QString& title,
                                        const QUuid& id)
{
    const QUrl target = SessionRecordingStore::makeSessionDirectory(id);
    const QString you = fileIn(target, "you.wav");
    const QString them = fileIn(target, "them.wav");

    const auto copy = [](const QString& from, const QString& to) -> std::optional<QString> {
        QFile source(from);
        if (source.copy(to))
            return std::nullopt;
        return source.errorString();
    };
    std::optional<QString> failure = copy(folder + QStringLiteral("/you.wav"), you);
    if (!failure && QFileInfo::exists(folder + QStringLiteral("/them.wav")))
        failure = copy(folder + QStringLiteral("/them.wav"), them);
    if (failure) {
        setCaptureError(QString::fromUtf8(recoveredImportFailedPrefix) + *failure);
        SessionRecordingStore::deleteSessionDirectory(target);
        return false;
    }

    const QDateTime modified = QFileInfo(folder + QStringLiteral("/you.wav")).lastModified();
    const double startedAt = modified.isValid() ? Json::fromDateTime(modified) : now();
    CallSession session = CallSession::makeNew(id, target, QUrl::fromLocalFile(you),
                                               QUrl::fromLocalFile(them), false, startedAt);
    session.summaryOnly.reset();
    session.status = CallSession::Status::processing();
    session.title = title;
    // Both sides start at the same instant: the merge aligns the recordings at their beginnings.
    session.youStartedAt = now();
    if (QFileInfo::exists(them))
        session.themStartedAt = session.youStartedAt;
    QList<CallSession> sessions = callSessions_;
    sessions.append(session);
    setCallSessions(sessions);
    postCallProcessor_->enqueue(session);
    return true;
}

void AppModel::observeTermination()
{
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this,
                &AppModel::applicationWillTerminate);
    if (services_.handleTerminationSignals) {
        terminationSignals_ = std::make_unique<TerminationSignals>();
        connect(terminationSignals_.get(), &TerminationSignals::received, this, [this] {
            if (services_.quit)
                services_.quit();
        });
    }
}

void AppModel::applicationWillTerminate()
{
    stopModelServers();
    BackgroundSubprocesses::haltAll();
    stopLiveWhisperServer();
    // A meeting whose last write failed (a full disk) gets one more; until a write succeeds its
    // file says it is still processing, and the next start processes its kept recording again.
    meetingStore_.sync(callSessions_);
}

void AppModel::stopModelServers()
{
    serversStop_.request_stop();
    if (embedServer_)
        embedServer_->stop();
    // Its start, ended here, lets go of it.
    if (const auto starting = startingEmbedServer_)
        starting->stop();
    answerModel_->stop();
    if (rerankModel_)
        rerankModel_->stop();
}

void AppModel::handleSessionUpdate(const CallSession& session)
{
    const qsizetype index = sessionIndex(session.id);
    if (index < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    // The processor's copy dates from the call's stop: what the user may edit since, while the
    // meeting waits or is processed, stays as the list has it.
    CallSession& meeting = sessions[index];
    CallSession updated = session;
    updated.title = meeting.title;
    updated.notes = meeting.notes;
    updated.accountID = meeting.accountID;
    updated.contactID = meeting.contactID;
    meeting = std::move(updated);
    setCallSessions(sessions);
    if (session.status.kind() == CallSession::Status::Kind::done)
        removeImportedOriginals();
}

// ---------------------------------------------------------------------------------------------
// Call lifecycle

double AppModel::now() const
{
    return Json::fromDateTime(services_.now());
}

qsizetype AppModel::sessionIndex(const QUuid& id) const
{
    for (qsizetype i = 0; i < callSessions_.size(); ++i) {
        if (callSessions_[i].id == id)
            return i;
    }
    return -1;
}

qsizetype AppModel::currentSessionIndex() const
{
    return currentSessionID_ ? sessionIndex(*currentSessionID_) : -1;
}

std::optional<double> AppModel::timelineMarker(const CallSession& session) const
{
    const auto startedAt = audioCapture_->recordingStartedAt();
    if (!startedAt)
        return std::nullopt;
    return (now() - Json::fromDateTime(*startedAt)) - session.totalPausedDuration;
}

void AppModel::prepareNewMeeting()
{
    if (answerModel_->holdDuringMeetings()) {
        QMetaObject::invokeMethod(
            answerModel_.get(), [server = answerModel_.get()] { server->preload(); },
            Qt::QueuedConnection);
    }
    if (isCapturing_ || isCaptureStarting_)
        return;
    liveLookups_->setLiveAutoAnswers({});
    setLiveNotes({});
    setLiveTitle({});
    setPendingAccountID(std::nullopt);
    setPendingContactID(std::nullopt);
    setConsentGiven(false);
    setCaptureError(std::nullopt);
}

void AppModel::startRecording()
{
    if (isCaptureStarting_ || isCapturing_ || updateRequiredBlock_ || updatedTermsPending_)
        return;
    // The test holds the microphone capture the call needs; a call-audio test ends as system
    // audio starts.
    if (audioTests_->micTestRunning())
        audioTests_->stopMicTest();
    setCaptureError(std::nullopt);
    setMicSeemsQuiet(false);
    setCurrentMicLevel(0.0f);
    liveTranscriber_->reset();
    liveTranscriberYou_->reset();
    liveWhisperServer_->start();

    const QUuid id = QUuid::createUuid();
    const QUrl folder = SessionRecordingStore::makeSessionDirectory(id);
    const QString youPath = fileIn(folder, "you.wav");
    const QString themPath = fileIn(folder, "them.wav");

    currentSessionID_ = id;
    QList<CallSession> sessions = callSessions_;
    sessions.append(CallSession::makeNew(id, folder, QUrl::fromLocalFile(youPath),
                                         QUrl::fromLocalFile(themPath), summaryOnlyMode_, now()));
    setCallSessions(sessions);
    if (pendingAccountID_ || pendingContactID_) {
        tagSession(id, pendingAccountID_, pendingContactID_);
        setPendingAccountID(std::nullopt);
        setPendingContactID(std::nullopt);
    }

    deferredStop_ = DeferredStop::none;
    setIsCaptureStarting(true);
    // The captures start on the sound server's own threads; the window stays live and shows
    // the call starting meanwhile.
    startCaptures(id, youPath, themPath);
}

QCoro::Task<void> AppModel::startCaptures(QUuid sessionID, QString youPath, QString themPath)
{
    QPointer<AppModel> self(this);
    const QUuid id = sessionID;
    const QString you = std::move(youPath);
    const QString them = std::move(themPath);
    std::optional<QString> failure;
    auto startingMicrophone = audioCapture_->start(you, audioDevices_->selectedInputDeviceUID());
    try {
        co_await std::move(startingMicrophone);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (failure || !audioCapture_->isRunning()) {
        // A microphone that cannot start leaves things as they were before the start: the
        // account and contact picked for the call, moved into the meeting shown meanwhile and
        // perhaps changed there, wait for the next start as the user left them.
        const qsizetype index = sessionIndex(id);
        std::optional<QUuid> account;
        std::optional<QUuid> contact;
        if (index >= 0) {
            account = callSessions_[index].accountID;
            contact = callSessions_[index].contactID;
        }
        // Without a failure, the start was taken back (the application is closing).
        undoStart(
            id, failure ? std::optional<QString>(QString::fromUtf8(micStartFailedPrefix) + *failure)
                        : std::nullopt);
        if (index >= 0) {
            setPendingAccountID(account);
            setPendingContactID(contact);
        }
        co_return;
    }
    auto startingSystemAudio = startSystemAudio(id, them);
    co_await std::move(startingSystemAudio);
}

QCoro::Task<void> AppModel::startSystemAudio(QUuid sessionID, QString themPath)
{
    QPointer<AppModel> self(this);
    // A running call-audio test holds the system-audio capture, recording only this
    // application: the call's start would find it running and do nothing.
    auto endingTest = audioTests_->endCallAudioTest();
    co_await std::move(endingTest);
    if (!self)
        co_return;
    std::optional<QString> failure;
    try {
        co_await services_.startSystemAudio(*systemAudioCapture_, themPath, false);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;

    if (!failure) {
        setIsCapturing(true);
        talkRatioTracker_->startWarmup();
        setIsCaptureStarting(false);
        carryOutDeferredStop();
        co_return;
    }

    undoStart(sessionID, QString::fromUtf8(systemAudioStartFailedPrefix) + *failure);
}

void AppModel::undoStart(const QUuid& sessionID, const std::optional<QString>& message)
{
    audioCapture_->stop();
    if (message)
        setCaptureError(message);
    stopLiveWhisperServer();
    QList<CallSession> sessions = callSessions_;
    QUrl folder;
    sessions.removeIf([&](const CallSession& session) {
        if (session.id != sessionID)
            return false;
        folder = session.sessionDirectory;
        return true;
    });
    setCallSessions(sessions);
    if (!folder.isEmpty())
        SessionRecordingStore::deleteSessionDirectory(folder);
    currentSessionID_.reset();
    // Nothing is left to stop or throw away.
    deferredStop_ = DeferredStop::none;
    setIsCaptureStarting(false);
}

void AppModel::carryOutDeferredStop()
{
    const DeferredStop stop = std::exchange(deferredStop_, DeferredStop::none);
    if (stop == DeferredStop::process)
        processRecording();
    else if (stop == DeferredStop::discard)
        discardRecording();
}

void AppModel::stopLiveWhisperServer()
{
    liveWhisperServer_->stop();
}

void AppModel::onIsCapturingAssigned(bool old, bool now)
{
    postCallProcessor_->setCallLive(now);
    // The downloader waits while a call is recorded.
    modelDownloader_->setCallLive(now);
    for (OnDemandModelServer* server :
         {answerModel_.get(), rerankModel_.get(), embedServer_.get()}) {
        if (!server)
            continue;
        const bool changed = server->meetingActive() != now;
        server->setMeetingActive(now);
        if (!changed || !server->holdDuringMeetings())
            continue;
        if (now)
            QMetaObject::invokeMethod(
                server, [server] { server->preload(); }, Qt::QueuedConnection);
        else
            server->scheduleIdleStop();
    }
    if (old && !now) {
        stopLiveWhisperServer();
        setMicSendingSilence(false);
        micSilentSeconds_ = 0.0;
    }
}

void AppModel::pauseRecording()
{
    const qsizetype index = currentSessionIndex();
    if (!isCapturing_ || index < 0)
        return;
    audioCapture_->setPaused(true); // also arms the second of silence that marks the pause
    systemAudioCapture_->pause();

    QList<CallSession> sessions = callSessions_;
    sessions[index].status = CallSession::Status::paused();
    setCallSessions(sessions);
    sessions[index].pausedAt = now();
    setCallSessions(sessions);
    if (const auto marker = timelineMarker(sessions[index])) {
        sessions[index].pauseMarkers.append(*marker);
        setCallSessions(sessions);
    }
}

void AppModel::resumeRecording()
{
    const qsizetype index = currentSessionIndex();
    if (index < 0)
        return;
    const CallSession& current = callSessions_[index];
    if (current.status != CallSession::Status::paused() || !current.pausedAt)
        return;
    audioCapture_->setPaused(false);
    systemAudioCapture_->resume();

    QList<CallSession> sessions = callSessions_;
    sessions[index].totalPausedDuration += now() - *sessions[index].pausedAt;
    setCallSessions(sessions);
    sessions[index].pausedAt.reset();
    setCallSessions(sessions);
    sessions[index].status = CallSession::Status::recording();
    setCallSessions(sessions);
}

void AppModel::switchMicDevice(const std::optional<QString>& uid)
{
    const qsizetype index = currentSessionIndex();
    if (!isCapturing_ || index < 0)
        return;
    if (const auto marker = timelineMarker(callSessions_[index])) {
        QList<CallSession> sessions = callSessions_;
        sessions[index].deviceSwitchMarkers.append(*marker);
        setCallSessions(sessions);
    }
    try {
        audioCapture_->switchInputDevice(uid);
    } catch (const std::exception& error) {
        setCaptureError(QString::fromUtf8(micSwitchFailedPrefix) + describe(error));
        return;
    }
    audioDevices_->setSelectedInputDeviceUID(uid);
}

void AppModel::processRecording()
{
    if (isCaptureStarting_) {
        deferredStop_ = DeferredStop::process;
        return;
    }
    if (!isCapturing_)
        return;
    audioCapture_->stop();
    systemAudioCapture_->stop();
    liveTranscriber_->reset();
    liveTranscriberYou_->reset();
    liveLookups_->setLiveAutoAnswers({});
    setIsCapturing(false);
    finishCurrentSession();
}

void AppModel::finishCurrentSession()
{
    const qsizetype index = currentSessionIndex();
    if (index < 0)
        return;
    currentSessionID_.reset();
    CallSession session = callSessions_[index];

    if (const auto startedAt = audioCapture_->recordingStartedAt())
        session.youStartedAt = Json::fromDateTime(*startedAt);
    else
        session.youStartedAt.reset();
    if (const auto startedAt = systemAudioCapture_->recordingStartedAt())
        session.themStartedAt = Json::fromDateTime(*startedAt);
    else
        session.themStartedAt.reset();

    const double mic = talkRatioTracker_->micSeconds();
    const double system = talkRatioTracker_->systemSeconds();
    if (mic + system > 0)
        session.finalTalkFraction = mic / (mic + system);
    else
        session.finalTalkFraction.reset();

    const std::optional<QString> defaultLanguage =
        CallLanguages::selected() == QStringList{QStringLiteral("en")}
            ? std::optional<QString>(QStringLiteral("en"))
            : std::nullopt;
    session.youLanguage =
        liveTranscriberYou_->language() ? liveTranscriberYou_->language() : defaultLanguage;
    session.themLanguage =
        liveTranscriber_->language() ? liveTranscriber_->language() : defaultLanguage;

    session.notes = liveNotes_;
    session.title = liveTitle_;
    setLiveNotes({});
    setLiveTitle({});

    QList<CallSession> sessions = callSessions_;
    sessions[index] = session;
    setCallSessions(sessions);
    postCallProcessor_->enqueue(session);
}

void AppModel::discardRecording()
{
    if (isCaptureStarting_) {
        deferredStop_ = DeferredStop::discard;
        return;
    }
    if (!isCapturing_ || !currentSessionID_)
        return;
    audioCapture_->stop();
    systemAudioCapture_->stop();
    liveTranscriber_->reset();
    liveTranscriberYou_->reset();
    liveLookups_->setLiveAutoAnswers({});
    setIsCapturing(false);
    const QUuid id = *std::exchange(currentSessionID_, std::nullopt);

    const qsizetype index = sessionIndex(id);
    if (index >= 0) {
        QList<CallSession> sessions = callSessions_;
        const QUrl folder = sessions.takeAt(index).sessionDirectory;
        setCallSessions(sessions);
        SessionRecordingStore::deleteSessionDirectory(folder);
    }
    setLiveNotes({});
    setLiveTitle({});
    setPendingAccountID(std::nullopt);
    setPendingContactID(std::nullopt);
}

void AppModel::tagSession(QUuid sessionID, std::optional<QUuid> accountID,
                          std::optional<QUuid> contactID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    sessions[index].accountID = accountID;
    setCallSessions(sessions);
    sessions[index].contactID = contactID;
    setCallSessions(sessions);
}

// ---------------------------------------------------------------------------------------------
// Levels and devices

void AppModel::handleMicLevel(float rms, double duration, bool isRealSpeech)
{
    if (audioTests_->takeMicLevel(rms, isRealSpeech)) {
        updateMicMeter(rms);
        return;
    }
    talkRatioTracker_->recordMic(duration, isRealSpeech);
    updateMicMeter(rms);
    trackMicSilence(rms, duration);
}

void AppModel::updateMicMeter(float rms)
{
    const float target = std::min(rms / meterFullScale, 1.0f);
    if (currentMicLevel_ < target)
        setCurrentMicLevel(target);
    else
        setCurrentMicLevel(meterFall * target + (1.0f - meterFall) * currentMicLevel_);
}

void AppModel::trackMicSilence(float rms, double duration)
{
    const qsizetype index = currentSessionIndex();
    const bool paused = index >= 0 && callSessions_[index].status == CallSession::Status::paused();
    if (!isCapturing_ || paused) {
        micSilentSeconds_ = 0.0;
        setMicSendingSilence(false);
        return;
    }
    if (rms >= nearSilence) {
        micSilentSeconds_ = 0.0;
        setMicSendingSilence(false);
        return;
    }
    micSilentSeconds_ += duration;
    if (micSilentSeconds_ >= nearSilenceSeconds)
        setMicSendingSilence(true);
}

void AppModel::handleSystemLevel(float rms)
{
    audioTests_->systemLevel(rms);
    if (rms >= systemAudioHeard && isCapturing_ && !callAudioConfirmed_)
        setCallAudioConfirmed(true);
}

void AppModel::applyTalkTimes()
{
    const double mic = talkRatioTracker_->micSeconds();
    const double system = talkRatioTracker_->systemSeconds();
    setMicTalkFraction(mic + system > 0 ? mic / (mic + system) : 0.5);
}

// ---------------------------------------------------------------------------------------------
// Published state

void AppModel::setServersReady(bool value)
{
    assignPublished(*this, serversReady_, value, &AppModel::serversReadyChanged);
}

void AppModel::setServerError(const std::optional<QString>& message)
{
    assignPublished(*this, serverError_, message, &AppModel::serverErrorChanged);
}

void AppModel::setConsentGiven(bool value)
{
    assignPublished(*this, consentGiven_, value, &AppModel::consentGivenChanged);
}

void AppModel::setUpdateRequiredBlock(bool value)
{
    assignPublished(*this, updateRequiredBlock_, value, &AppModel::updateRequiredBlockChanged);
}

void AppModel::setUpdatedTermsPending(bool value)
{
    assignPublished(*this, updatedTermsPending_, value, &AppModel::updatedTermsPendingChanged);
}

void AppModel::setSummaryOnlyMode(bool value)
{
    // Written on every assignment.
    Preferences::setBool(QLatin1String(summaryOnlyModeKey), value);
    assignPublished(*this, summaryOnlyMode_, value, &AppModel::summaryOnlyModeChanged);
}

void AppModel::setIsCapturing(bool value)
{
    const bool old = isCapturing_;
    if (assignPublished(*this, isCapturing_, value, &AppModel::isCapturingChanged))
        documentLibrary_->captureChanged();
    // The observer runs on every assignment, also when the value stays.
    onIsCapturingAssigned(old, value);
}

void AppModel::setIsCaptureStarting(bool value)
{
    assignPublished(*this, isCaptureStarting_, value, &AppModel::isCaptureStartingChanged);
}

void AppModel::setCaptureError(const std::optional<QString>& message)
{
    assignPublished(*this, captureError_, message, &AppModel::captureErrorChanged);
}

void AppModel::setMicSeemsQuiet(bool value)
{
    assignPublished(*this, micSeemsQuiet_, value, &AppModel::micSeemsQuietChanged);
}

void AppModel::setCurrentMicLevel(float value)
{
    assignPublished(*this, currentMicLevel_, value, &AppModel::currentMicLevelChanged);
}

void AppModel::setMicSendingSilence(bool value)
{
    assignPublished(*this, micSendingSilence_, value, &AppModel::micSendingSilenceChanged);
}

void AppModel::setLiveNotes(const QString& value)
{
    assignPublished(*this, liveNotes_, value, &AppModel::liveNotesChanged);
}

void AppModel::setLiveTitle(const QString& value)
{
    assignPublished(*this, liveTitle_, value, &AppModel::liveTitleChanged);
}

void AppModel::setPendingAccountID(const std::optional<QUuid>& id)
{
    assignPublished(*this, pendingAccountID_, id, &AppModel::pendingAccountIDChanged);
}

void AppModel::setPendingContactID(const std::optional<QUuid>& id)
{
    assignPublished(*this, pendingContactID_, id, &AppModel::pendingContactIDChanged);
}

void AppModel::setCallAudioConfirmed(bool value)
{
    // Written on every assignment.
    Preferences::setBool(QLatin1String(callAudioConfirmedKey), value);
    assignPublished(*this, callAudioConfirmed_, value, &AppModel::callAudioConfirmedChanged);
}

void AppModel::setMicTalkFraction(double value)
{
    assignPublished(*this, micTalkFraction_, value, &AppModel::micTalkFractionChanged);
}

void AppModel::setTalkRatioReady(bool value)
{
    assignPublished(*this, talkRatioReady_, value, &AppModel::talkRatioReadyChanged);
}

void AppModel::setCallSessions(const QList<CallSession>& sessions)
{
    // Published, then saved, on every assignment: this is how a meeting change reaches the disk.
    Q_ASSERT(QThread::currentThread() == thread());
    callSessions_ = sessions;
    Q_EMIT callSessionsChanged();
    meetingStore_.sync(callSessions_);
}

void AppModel::setSalesPackEnabled(bool value)
{
    // Written on every assignment.
    Preferences::setBool(QLatin1String(SalesPack::enabledKey), value);
    assignPublished(*this, salesPackEnabled_, value, &AppModel::salesPackEnabledChanged);
}

void AppModel::followUserRole()
{
    if (Preferences::boolValue(QLatin1String(SalesPack::enabledKey)))
        return;
    assignPublished(*this, salesPackEnabled_, SalesPack::isEnabled(),
                    &AppModel::salesPackEnabledChanged);
}

} // namespace quillmere
