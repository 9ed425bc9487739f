/*
 * Brings the models into place at start-up and reports progress through one state that listeners
 * watch. run() cleans up, then a queued task decides between ready, copying a neighbouring folder
 * and waiting for the user's agreement; startDownload() runs a retry loop around ModelDownloader.
 * Both long jobs are coroutines that hold this object through a QPointer and look at it again
 * after they resume. A download requested before the decision is remembered in downloadRequested_
 * and begun once the state allows it.
 */
#include "runtime/FirstRunModelSetup.h"

#include "platform/RunBlocking.h"
#include "runtime/BundledRuntime.h"
#include "runtime/ModelDownloader.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <filesystem>

namespace quillmere {

Q_LOGGING_CATEGORY(setupLog, "com.quillmere.app.setup")

namespace {

namespace fs = std::filesystem;

// The staging name of an item being copied into the models directory.
constexpr char copyingSuffix[] = ".copying";

// Names of files or folders in the models directory that are deleted at start and again after a
// copy.
const char* const retiredModels[] = {
    "sherpa-onnx-pyannote-segmentation-3-0",
    "3dspeaker_speech_eres2net_sv_en_voxceleb_16k.onnx",
    "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx",
};

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// Copies under a temporary name and renames when complete, so that an interrupted copy never
// leaves a truncated model that a later start would count as present. Returns the error's
// description, empty on success.
QString copyItem(const QString& source, const QString& targetDir, const QString& name)
{
    const fs::path target = toPath(QDir(targetDir).filePath(name));
    const fs::path staging = toPath(QDir(targetDir).filePath(name + QLatin1String(copyingSuffix)));
    std::error_code ignored;
    // A leftover staging folder would otherwise be merged into the new copy, keeping files the
    // source no longer has.
    fs::remove_all(staging, ignored);
    std::error_code error;
    fs::copy(toPath(source), staging,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    // Both names lie in the same directory, so the rename moves no data. copySiblingModels() has
    // already cleared the target, as a rename onto a non-empty folder fails.
    if (!error)
        fs::rename(staging, target, error);
    if (error) {
        fs::remove_all(staging, ignored);
        return QString::fromStdString(error.message());
    }
    return {};
}

} // namespace

FirstRunModelSetup::State FirstRunModelSetup::State::copying(QString fileName, qint64 index,
                                                             qint64 total)
{
    return {Kind::copying, std::move(fileName), index, total, {}};
}

FirstRunModelSetup::State FirstRunModelSetup::State::downloading(QString fileName, qint64 done,
                                                                 qint64 total)
{
    return {Kind::downloading, std::move(fileName), done, total, {}};
}

FirstRunModelSetup::State FirstRunModelSetup::State::downloadPaused(QString message)
{
    return {Kind::downloadPaused, {}, 0, 0, std::move(message)};
}

FirstRunModelSetup::State FirstRunModelSetup::State::failed(QString message)
{
    return {Kind::failed, {}, 0, 0, std::move(message)};
}

FirstRunModelSetup::State FirstRunModelSetup::State::of(Kind kind)
{
    return {kind, {}, 0, 0, {}};
}

FirstRunModelSetup::FirstRunModelSetup(QObject* parent)
    : FirstRunModelSetup(BundledRuntime::modelsDirectory(), parent)
{}

FirstRunModelSetup::FirstRunModelSetup(QString modelsDir, QObject* parent)
    : QObject(parent), modelsDir_(std::move(modelsDir)),
      applicationDir_(QCoreApplication::applicationDirPath()),
      physicalMemory_(BundledRuntime::physicalMemory())
{}

// Defined here because the unique_ptr member needs the complete ModelDownloader type to delete it.
FirstRunModelSetup::~FirstRunModelSetup() = default;

void FirstRunModelSetup::setState(const State& state)
{
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged();
}

void FirstRunModelSetup::run()
{
    // Once the state has left checking, a further run() does nothing. Two calls before the queued
    // task runs queue it twice, and the same test inside the task stops the second.
    if (state_.kind != State::Kind::checking)
        return;
    removeInterruptedCopies();
    removeRetiredModels();
    // The decision runs as its own main-thread task, after run() has returned.
    QTimer::singleShot(0, this, [this] {
        if (state_.kind != State::Kind::checking)
            return;
        if (!missingModels()) {
            setState(State::of(State::Kind::ready));
            return;
        }
        const QString sibling = findSiblingModelsFolder();
        if (sibling.isEmpty()) {
            setState(State::of(State::Kind::waitingForAgreement));
            // startDownload() may have been called while the state was still checking, where it
            // could merely note the request; this carries it out.
            if (downloadRequested_)
                startDownload();
            return;
        }
        copySiblingModels(sibling);
    });
}

void FirstRunModelSetup::copySiblingModels(const QString& folder)
{
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine frame while captures would die with the temporary lambda, before
    // the coroutine ends.
    [](QPointer<FirstRunModelSetup> self, QString from) -> QCoro::Task<void> {
        QDir().mkpath(self->modelsDir_);
        QStringList items;
        std::error_code error;
        // The error_code overloads keep an unreadable folder from throwing; the loop ends and the
        // failure becomes a state.
        for (fs::directory_iterator it(toPath(from), error), end; !error && it != end;
             it.increment(error))
            items << QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (error) {
            self->setState(State::failed(
                QStringLiteral("Couldn't read the models folder next to Quillmere.")));
            co_return;
        }
        items.sort();
        const QString modelsDir = self->modelsDir_;
        for (int i = 0; i < items.size(); ++i) {
            const QString name = items[i];
            self->setState(State::copying(name, i + 1, items.size()));
            const QString target = QDir(modelsDir).filePath(name);
            // exists() follows links and is false for a dangling one, so the link itself is tested
            // too. An item already present is replaced by the sibling's copy.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
                std::error_code ignored;
                fs::remove_all(toPath(target), ignored);
            }
            // Temporaries stay out of co_await expressions: g++ 12 may destroy them twice.
            const QString source = QDir(from).filePath(name);
            // The job holds copies of the strings and not this object, so it can finish even if
            // the setup is destroyed meanwhile.
            auto copying = runBlocking(
                [source, modelsDir, name] { return copyItem(source, modelsDir, name); });
            const QString failure = co_await std::move(copying);
            if (!self)
                co_return;
            if (!failure.isEmpty()) {
                self->setState(State::failed(QStringLiteral("Couldn't set up Quillmere: copying ") +
                                             name + QStringLiteral(" failed (") + failure +
                                             QStringLiteral("). Quit and reopen Quillmere to try "
                                                            "again.")));
                co_return;
            }
        }
        // The sibling folder may have brought retired models back in.
        self->removeRetiredModels();
        self->setState(State::of(State::Kind::ready));
    }(QPointer<FirstRunModelSetup>(this), folder);
}

void FirstRunModelSetup::startDownload()
{
    downloadRequested_ = true;
    // The request was recorded first, so that run() can act on it. A download can begin from these
    // two states; during copying, or after a failed copy, the call does no more than set the flag.
    if (state_.kind != State::Kind::waitingForAgreement &&
        state_.kind != State::Kind::downloadPaused)
        return;
    // downloadPaused also covers the loop's wait between attempts, so without this a second call
    // would replace the downloader that loop is using.
    if (downloadRunning_)
        return;
    QDir().mkpath(modelsDir_);
    downloader_ = std::make_unique<ModelDownloader>(modelsDir_, physicalMemory_);
    connect(downloader_.get(), &ModelDownloader::requiredProgress, this,
            [this](const QString& file, qint64 done, qint64 total) {
                setState(State::downloading(file, done, total));
            });
    Q_EMIT downloaderCreated(downloader_.get());
    downloadRunning_ = true;

    [](QPointer<FirstRunModelSetup> self) -> QCoro::Task<void> {
        const QString stillMissing =
            QStringLiteral("Some of Quillmere's AI models are still missing. Retrying\u2026");
        while (self) {
            QString failure;
            // Named, not awaited as a temporary: g++ 12 may destroy such temporaries twice.
            QCoro::Task<void> attempt = self->downloader_->downloadRequired();
            try {
                co_await std::move(attempt);
            } catch (const ModelDownloader::Cancelled&) {
                co_return;
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            if (!self)
                co_return;
            // An attempt without an error isn't enough: the manifest may mark none of the missing
            // files as required, so the folder is checked as well.
            if (failure.isEmpty() && !self->missingModels()) {
                self->downloadRunning_ = false;
                self->setState(State::of(State::Kind::ready));
                co_return;
            }
            self->setState(State::downloadPaused(failure.isEmpty() ? stillMissing : failure));
            co_await QCoro::sleepFor(self->retryDelay_);
        }
    }(QPointer<FirstRunModelSetup>(this));
}

bool FirstRunModelSetup::missingModels() const
{
    const QDir dir(modelsDir_);
    const auto has = [&](const char* name) {
        return QFileInfo::exists(dir.filePath(QLatin1String(name)));
    };
    // The English live model and the embedding model are both needed, while one of two files is
    // enough for transcription and for answers. The multilingual live model and the reranker are
    // not asked for, so their absence doesn't hold up the start.
    const bool live =
        has(BundledRuntime::englishLiveModelFile) && has(BundledRuntime::embeddingModelFile);
    const bool transcription = has(BundledRuntime::turboTranscriptionModelFile) ||
                               has(BundledRuntime::largeTranscriptionModelFile);
    const bool answer =
        has(BundledRuntime::smallAnswerModelFile) || has(BundledRuntime::largeAnswerModelFile);
    return !(live && transcription && answer);
}

QString FirstRunModelSetup::findSiblingModelsFolder() const
{
    const QString parent = QFileInfo(applicationDir_).path();
    // The application's own folder wins over its parent; a plain file named models is passed over.
    for (const QString& base : {applicationDir_, parent}) {
        const QString candidate = QDir(base).filePath(QStringLiteral("models"));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

// A copy interrupted by a quit or a crash leaves its staging item behind; nothing else would
// ever remove it, and a model folder's worth of it can be gigabytes.
void FirstRunModelSetup::removeInterruptedCopies()
{
    // Hidden covers names that begin with a dot, and System covers dangling links, which
    // entryList() would otherwise leave out.
    const QStringList leftovers =
        QDir(modelsDir_)
            .entryList({QStringLiteral("*") + QLatin1String(copyingSuffix)},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        std::error_code ignored; // the next start tries again
        fs::remove_all(toPath(QDir(modelsDir_).filePath(name)), ignored);
    }
}

void FirstRunModelSetup::removeRetiredModels()
{
    const QString root = QFileInfo(modelsDir_).path();
    QFile::remove(QDir(root).filePath(QStringLiteral("pipeline-debug.log")));
    for (const char* name : retiredModels) {
        const QString path = QDir(modelsDir_).filePath(QLatin1String(name));
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        std::error_code error;
        fs::remove_all(toPath(path), error);
        // A failed removal is logged and the start goes on; the next start tries again.
        if (error)
            qCWarning(setupLog).noquote()
                << QStringLiteral("Quillmere: couldn't remove retired model ") +
                       QLatin1String(name) + QStringLiteral(": ") +
                       QString::fromStdString(error.message());
    }
}

} // namespace quillmere
