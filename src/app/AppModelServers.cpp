// The application model's local model servers: the choice of the post-call and answer models,
// the embedding server with everything that needs it, the background model downloads and the
// rerank server that arrives with them.

#include "app/AppModel.h"

#include "app/DocumentLibrary.h"

#include "knowledge/KnowledgeBase.h"
#include "knowledge/QueryRequest.h"
#include "knowledge/live/LiveIntentMatcher.h"
#include "postcall/PostCallProcessor.h"
#include "records/CallLanguages.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ModelDownloader.h"
#include "runtime/ModelServer.h"
#include "runtime/ModelServerLease.h"
#include "runtime/OnDemandModelServer.h"

#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace quillmere {

namespace {

// The message when the embedding server does not start: prefix, the error, suffix.
constexpr char serversFailedPrefix[] = "Quillmere’s AI models couldn’t start: ";
constexpr char serversFailedSuffix[] = ". Quit and reopen Quillmere to try again.";
constexpr char queryFailedPrefix[] = "Query failed: ";
constexpr double liveIntentThreshold = 0.33;

QString modelFile(const QString& modelsDir, const char* name)
{
    return modelsDir + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

QStringList AppModel::liveIntentExemplars(const QStringList& callLanguages)
{
    QStringList exemplars{
        QStringLiteral("Let me check that."),
        QStringLiteral("I need to look that up."),
        QStringLiteral("Hold on, let me find that information."),
        QStringLiteral("I forget the exact number, let me pull it up."),
        QStringLiteral("Give me a second to look that up."),
        QStringLiteral("I should confirm the details on that."),
        QStringLiteral("Let me pull up the pricing."),
    };
    if (callLanguages.contains(QStringLiteral("sv"))) {
        exemplars << QStringLiteral("Jag ska kolla det.")
                  << QStringLiteral("Jag måste slå upp det.")
                  << QStringLiteral("Vänta, jag tar fram informationen.")
                  << QStringLiteral("Jag minns inte exakt siffran, jag kollar.");
    }
    return exemplars;
}

QString AppModel::serversFailedMessage(const QString& cause)
{
    QString text = cause.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const QString prefix = QString::fromUtf8(serversFailedPrefix);
    if (text.contains(QLatin1String("quit and reopen"), Qt::CaseInsensitive))
        return prefix + text + QLatin1Char('.');
    return prefix + text + QString::fromUtf8(serversFailedSuffix);
}

void AppModel::refreshModelChoices()
{
    QPointer<AppModel> self(this);
    // Asked by the post-call queue before each job; a model that is gone no longer holds it up.
    postCallProcessor_->setModelsAvailable([self] {
        if (!self)
            return true;
        return QFileInfo::exists(self->postCallProcessor_->whisperModelPath()) &&
               QFileInfo::exists(self->answerModelChoice_.path);
    });

    const QString turbo = modelFile(modelsDir_, BundledRuntime::turboTranscriptionModelFile);
    postCallProcessor_->setWhisperModelPath(
        QFileInfo::exists(turbo)
            ? turbo
            : modelFile(modelsDir_, BundledRuntime::largeTranscriptionModelFile));

    // Only another file replaces the answer server; the same file with another verdict order
    // is not worth a restart.
    const BundledRuntime::AnswerModelChoice choice =
        BundledRuntime::answerModelChoice(modelsDir_, services_.physicalMemory);
    if (choice.path != answerModelChoice_.path) {
        answerModelChoice_ = choice;
        answerModel_->switchModel(
            std::make_shared<ModelServer>(answerModel_->port(), choice.path,
                                          BundledRuntime::answerModelArgs(choice.path)),
            choice.verdictFirst);
    }

    postCallProcessor_->modelsDidChange();
}

void AppModel::startServersIfNeeded()
{
    // The server is stored only once it answers: the flag keeps a second call from starting a
    // second one meanwhile, and a failed start is not tried again in this run.
    if (serversReady_ || embedServer_ || serversStartAsked_)
        return;
    serversStartAsked_ = true;
    QMetaObject::invokeMethod(
        this, [this] { startServers(); }, Qt::QueuedConnection);
}

void AppModel::adoptKnowledgeBase(std::unique_ptr<KnowledgeBase> knowledgeBase)
{
    Q_ASSERT(QThread::currentThread() == thread());
    knowledgeBase_ = std::move(knowledgeBase);
}

QCoro::Task<void> AppModel::startServers()
{
    QPointer<AppModel> self(this);
    const int embeddingPort = services_.port
                                  ? services_.port(ModelServer::embeddingBasePort)
                                  : modelPort(ModelServer::embeddingBasePort, services_.userID);
    auto server = std::make_shared<OnDemandModelServer>(
        std::make_shared<ModelServer>(embeddingPort,
                                      modelFile(modelsDir_, BundledRuntime::embeddingModelFile),
                                      ModelServer::embeddingArgs()),
        true, true);
    // Quitting while the server starts must stop it too.
    startingEmbedServer_ = server;

    // Servers a previous run left behind would hold the ports.
    QList<int> ports{server->port(), answerModel_->port()};
    if (rerankModel_)
        ports << rerankModel_->port();
    const std::stop_token stop = serversStop_.get_token();
    for (const int port : ports) {
        co_await ModelServer::killAnyProcessListening(port, stop);
        if (!self || stop.stop_requested())
            co_return;
    }

    try {
        ModelServerLease lease = co_await server->acquire();
        if (!self)
            co_return;
        // The start was the only use: the server stops when idle and starts again on demand.
        lease.reset();
    } catch (const ModelServer::Cancelled&) {
        // Stopped as the application quits or the model goes: nothing failed.
        if (self)
            startingEmbedServer_.reset();
        co_return;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        startingEmbedServer_.reset();
        setServerError(serversFailedMessage(QString::fromUtf8(error.what())));
        co_return;
    }
    startingEmbedServer_.reset();
    embedServer_ = server;

    knowledgeBase_ =
        std::make_unique<KnowledgeBase>(embedServer_.get(), answerModel_.get(), rerankModel_.get());
    startModelDownloads();
    liveIntentMatcher_ = std::make_unique<LiveIntentMatcher>(
        embedServer_, liveIntentExemplars(CallLanguages::selected()), liveIntentThreshold);
    setServersReady(true);
    // The knowledge base starts empty: every stored document and folder file is imported again.
    documentLibrary_->loadPersistedKnowledgeBaseDocuments();
    documentLibrary_->syncConnectedFolders(true);
    documentLibrary_->restartFolderWatcher();
}

void AppModel::startModelDownloads()
{
    modelDownloader_->setCallLive(isCapturing_);
    connect(modelDownloader_.get(), &ModelDownloader::installed, this,
            &AppModel::handleInstalledModel, Qt::UniqueConnection);
    modelDownloader_->start();
}

void AppModel::handleInstalledModel(const QString& file)
{
    refreshModelChoices();
    if (file != QLatin1String(BundledRuntime::rerankModelFile) || rerankModel_)
        return;

    const int rerankPort = services_.port
                               ? services_.port(ModelServer::rerankBasePort)
                               : modelPort(ModelServer::rerankBasePort, services_.userID);
    auto rerank = std::make_unique<OnDemandModelServer>(
        std::make_shared<ModelServer>(rerankPort,
                                      modelFile(modelsDir_, BundledRuntime::rerankModelFile),
                                      ModelServer::rerankArgs()),
        true, !BundledRuntime::isLowMemoryMac(services_.physicalMemory));
    // Arriving during a call, it is held for the call like the servers that were there.
    rerank->setMeetingActive(isCapturing_);
    if (isCapturing_ && rerank->holdDuringMeetings()) {
        QMetaObject::invokeMethod(
            rerank.get(), [server = rerank.get()] { server->preload(); }, Qt::QueuedConnection);
    }
    rerankModel_ = std::move(rerank);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (knowledgeBase_)
                knowledgeBase_->setRerankServer(rerankModel_.get());
        },
        Qt::QueuedConnection);
}

void AppModel::preloadAnswerModel()
{
    // During a call a server that is not held would only stop again after the question.
    if (!answerModel_->holdDuringMeetings() && isCapturing_)
        return;
    QMetaObject::invokeMethod(
        answerModel_.get(), [server = answerModel_.get()] { server->preload(); },
        Qt::QueuedConnection);
}

QCoro::Task<QueryResult> AppModel::query(QString question, std::optional<double> minConfidence,
                                         bool live, std::optional<QString> answerLanguage,
                                         std::stop_token stop)
{
    if (!knowledgeBase_ || question.trimmed().isEmpty())
        co_return QueryResult{};
    const QStringList languages = CallLanguages::selected();
    QueryRequest request;
    request.question = question; // as asked: the knowledge base does its own cleaning
    request.minConfidence = minConfidence;
    request.source = live ? QuestionSource::live : QuestionSource::asked;
    request.questionLanguage = CallLanguages::languageOfText(question, languages);
    request.answerLanguage = answerLanguage.value_or(request.questionLanguage);
    knowledgeBase_->setSearchLanguages(languages);

    QPointer<AppModel> self(this);
    QueryResult failed;
    try {
        co_return co_await knowledgeBase_->query(request, stop);
    } catch (const ModelServer::RuntimeError& error) {
        if (!self)
            throw; // a model destroyed meanwhile answers nothing
        // The server's own sentence says what to do.
        failed.answer = error.message();
    } catch (const std::exception& error) {
        if (!self)
            throw;
        failed.answer = QString::fromUtf8(queryFailedPrefix) + QString::fromUtf8(error.what());
    }
    co_return failed;
}

} // namespace quillmere
