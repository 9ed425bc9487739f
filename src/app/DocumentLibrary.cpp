// The document library: the import queue with its one worker, pasted text, and
// deleting, renaming and exporting single documents.
#include "app/DocumentLibrary.h"

#include "app/Published.h"

#include "knowledge/KnowledgeBase.h"
#include "knowledge/documents/ConnectedFolderStore.h"
#include "knowledge/documents/DocumentTextExtractor.h"
#include "knowledge/documents/FolderWatcher.h"
#include "knowledge/documents/KnowledgeBaseDocumentStore.h"
#include "platform/RunBlocking.h"
#include "platform/StoppableSleep.h"
#include "platform/UserFacingError.h"
#include "records/JsonConventions.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent>

#include <syslog.h>

#include <chrono>
#include <exception>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

// How often a held worker looks again whether it may go on.
constexpr auto importRecheck = 1s;
// How many failures the message names one by one; with seven, five are named and "and 2 more"
// follows.
constexpr int listedFailures = 5;

// An exception_ptr can only be looked into by throwing it again, so it must not be null here. The
// call for a std::exception names its namespace because this function hides the outer overload.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return quillmere::describe(e);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

// Gives a short reason that fits inside a longer sentence, hence the small first letter and no
// full stop. Anything but an extraction error, such as a failure of the indexing, leaves through
// the empty handler to the general reason at the end.
QString failureReason(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DocumentTextExtractor::ExtractionError& e) {
        switch (e.kind()) {
        case DocumentTextExtractor::ExtractionError::Kind::unsupportedType:
            return QStringLiteral("not a supported file type");
        case DocumentTextExtractor::ExtractionError::Kind::readFailed:
            return QStringLiteral("couldn't be read");
        case DocumentTextExtractor::ExtractionError::Kind::emptyContent:
            return QStringLiteral("no readable text");
        }
    } catch (...) {
    }
    return QStringLiteral("couldn't be processed");
}

// What an extraction brings back from the thread pool. The text counts only when error is null and
// stopped is false; a stop is kept apart from an error so that it is never reported as a failed
// import.
struct Extracted
{
    QString text;
    std::exception_ptr error;
    bool stopped = false;
};

void logImportFailure(const QString& name, const QString& description)
{
    // The log gets the full description of the error, while the message on screen carries only the
    // short reason.
    syslog(LOG_WARNING, "Quillmere: import failed for %s: %s", name.toUtf8().constData(),
           description.toUtf8().constData());
}

// Copies `source` over `target` through a temporary file beside the target, so a file the
// user chose to replace is replaced whole or not at all.
std::optional<QString> copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // Leaving before commit() discards the temporary file, so an early return below keeps the old
    // target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    char buffer[64 * 1024];
    for (;;) {
        // A read gives -1 on an error and 0 at the end. A file of 150 KiB takes reads of 64, 64
        // and 22 KiB, then the empty one that ends the loop; a write shorter than its read counts
        // as a failure.
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0)
            return in.errorString();
        if (read == 0)
            break;
        if (out.write(buffer, read) != read)
            return out.errorString();
    }
    // commit() does not see a failed final flush of the buffer.
    if (!out.flush() || !out.commit())
        return out.errorString();
    return std::nullopt;
}

} // namespace

// The knowledge base is held as a reference to its owner's pointer, which may still be empty now
// and be filled later. That is why its users here test it when they run instead of once at the
// start.
DocumentLibrary::DocumentLibrary(const AppServices& services,
                                 const std::unique_ptr<KnowledgeBase>& knowledgeBase,
                                 std::function<bool()> isCapturing, QObject* parent)
    : QObject(parent), services_(services), knowledgeBase_(knowledgeBase),
      isCapturing_(std::move(isCapturing)), connectedFolders_(ConnectedFolderStore::load())
{}

DocumentLibrary::~DocumentLibrary()
{
    // Wakes a worker that sleeps between two checks and, through the worker's stop callback, ends
    // a running extraction. The worker holds its own token and tests it after waiting, before it
    // touches a member again.
    stop_.request_stop();
}

QString DocumentLibrary::importFailureMessage(const QList<ImportFailure>& failures)
{
    if (failures.isEmpty())
        return {};
    // One file from a connected folder is enough to add the sentence about the next attempt, even
    // when other failures in the list are not from such a folder.
    const bool inFolder =
        std::any_of(failures.begin(), failures.end(),
                    [](const ImportFailure& failure) { return failure.inFolder; });
    const QString folderSentence =
        inFolder
            ? QStringLiteral(
                  " Files in a connected folder are tried again the next time Quillmere opens.")
            : QString();
    // A single failure gets its own form, for example "Couldn't import a.xyz: not a supported file
    // type."
    if (failures.size() == 1) {
        return QStringLiteral("Couldn't import ") + failures.first().name + QStringLiteral(": ") +
               failures.first().reason + QLatin1Char('.') + folderSentence;
    }
    QStringList listed;
    for (qsizetype i = 0; i < failures.size() && i < listedFailures; ++i)
        listed.append(failures[i].name + QStringLiteral(" (") + failures[i].reason +
                      QLatin1Char(')'));
    QString message = QString::number(failures.size()) +
                      QStringLiteral(" documents couldn't be imported: ") +
                      listed.join(QStringLiteral(", "));
    if (failures.size() > listedFailures)
        message += QStringLiteral(" and ") + QString::number(failures.size() - listedFailures) +
                   QStringLiteral(" more");
    return message + QLatin1Char('.') + folderSentence;
}

// Queues the stored documents for indexing again. Both places where a picked file can wait are
// searched by identifier, since queueing it twice would index and list the same document twice.
void DocumentLibrary::loadPersistedKnowledgeBaseDocuments()
{
    const auto stored = KnowledgeBaseDocumentStore::loadPersistedDocuments();
    QList<PendingImport> items;
    for (const auto& document : stored) {
        // A file picked before the servers ran is stored already and waits in the queue, or
        // its pick is still being copied and queues it when done.
        const bool queued =
            std::any_of(importQueue_.cbegin(), importQueue_.cend(),
                        [&](const PendingImport& item) { return item.id == document.id; }) ||
            std::any_of(pickedBatches_.cbegin(), pickedBatches_.cend(),
                        [&](const QList<PickedFile>& batch) {
                            return std::any_of(
                                batch.cbegin(), batch.cend(),
                                [&](const PickedFile& file) { return file.id == document.id; });
                        });
        // The last field marks these as no new uploads: if such an import fails, the stored copy
        // is kept.
        if (!queued)
            items.append({document.id, document.name, document.addedAt, document.fileURL, false});
    }
    enqueueImports(items);
}

// Splits a pick into folders, which are connected, and files, which are copied into the store by a
// posted task. The error of an earlier action is cleared first, so what shows afterwards belongs
// to this pick or to later work.
void DocumentLibrary::ingestFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    setDocumentUploadError(std::nullopt);
    QList<PickedFile> files;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            connectFolder(url);
            continue;
        }
        // The identifier is given now rather than at the copy, so that the start-up load can
        // recognise the file while its copy is still being made.
        files.append({QUuid::createUuid(), path, QFileInfo(path).fileName()});
    }
    if (files.isEmpty())
        return;
    // A task already running takes this batch in a later round of its loop; a second task would
    // copy the first batch twice.
    pickedBatches_.append(files);
    if (storingPickedFiles_)
        return;
    storingPickedFiles_ = true;
    QMetaObject::invokeMethod(
        this, [this] { storePickedFiles(); }, Qt::QueuedConnection);
}

QCoro::Task<void> DocumentLibrary::storePickedFiles()
{
    // Copying many or large files would hold the event loop: the copies are made on the thread
    // pool, one pick after the other, and each pick is queued in one go once its copies exist.
    QPointer<DocumentLibrary> self(this);
    while (!pickedBatches_.isEmpty()) {
        // The pick stays listed while it is copied (the start-up load skips its files).
        const QList<PickedFile> files = pickedBatches_.first();
        // Taken on the main thread before the copying starts, because nextAddedAt reads and moves
        // the shared last moment.
        const QList<QDateTime> addedAt = nextAddedAt(files.size());
        struct Stored
        {
            QList<PickedFile> stored;
            QStringList storedPaths;
            QList<QDateTime> addedAt;
            QStringList failures;
        };
        // The lambda captures copies and leaves the object alone, so the copying can go on even if
        // the library is destroyed meanwhile.
        auto copying = runBlocking([files, addedAt] {
            Stored result;
            for (qsizetype i = 0; i < files.size(); ++i) {
                const PickedFile& file = files[i];
                // Caught per file, so one bad file does not cost the rest of the pick. The path is
                // appended first and only if the copy succeeded; a throw there adds to none of the
                // three lists, which therefore keep matching indexes.
                try {
                    result.storedPaths.append(KnowledgeBaseDocumentStore::persistUploadedFile(
                        file.path, file.id, Json::fromDateTime(addedAt[i])));
                    result.stored.append(file);
                    result.addedAt.append(addedAt[i]);
                } catch (const std::exception& error) {
                    result.failures.append(file.name + QStringLiteral(": ") + describe(error));
                    KnowledgeBaseDocumentStore::remove(file.id); // no half-made folder stays
                }
            }
            return result;
        });
        const Stored result = co_await std::move(copying);
        if (!self)
            co_return; // the stored copies are imported at the next start
        // Still the batch just copied, as new picks are added at the end. There is no wait between
        // this and the queueing below, so the start-up load cannot run in between and find the
        // files in neither list.
        pickedBatches_.removeFirst();
        if (!result.failures.isEmpty())
            setDocumentUploadError(result.failures.join(QLatin1Char('\n')));
        QList<PendingImport> items;
        // Marked as new uploads, so that a failed import deletes the stored copy again.
        for (qsizetype i = 0; i < result.stored.size(); ++i)
            items.append({result.stored[i].id, result.stored[i].name, result.addedAt[i],
                          QUrl::fromLocalFile(result.storedPaths[i]), true});
        enqueueImports(items);
    }
    storingPickedFiles_ = false;
}

void DocumentLibrary::enqueueImports(const QList<PendingImport>& items)
{
    if (items.isEmpty())
        return;
    importQueue_.append(items);
    // Adds to the total of the run in progress: two files queued while three are being worked
    // through make it five. It falls back to zero only when the run finishes.
    setImportTotal(importTotal_ + int(items.size()));
    QStringList names = processingDocumentNames_;
    for (const PendingImport& item : items)
        names.append(item.name);
    setProcessingDocumentNames(names);
    // The flag keeps it to one worker. A running one finds the new items by itself, since it tests
    // the queue again after each item.
    if (importWorkerRunning_)
        return;
    importWorkerRunning_ = true;
    QMetaObject::invokeMethod(
        this, [this] { runImportQueue(); }, Qt::QueuedConnection);
}

// Handles one item at a time: extract the text on the pool, index it, then list it or note the
// failure. After each wait the stop is tested before any member is used, because the library may
// be gone by then.
QCoro::Task<void> DocumentLibrary::runImportQueue()
{
    const std::stop_token stop = stop_.get_token();
    while (!importQueue_.isEmpty()) {
        // Tested between items only, so a pause or a beginning call lets the item in hand finish.
        // The items stay queued while the worker sleeps, and the loop then starts over with the
        // queue test, as the queue may have changed.
        if (importPaused_ || isCapturing_() || !knowledgeBase_) {
            StoppableSleep pause(importRecheck, stop);
            co_await pause;
            if (stop.stop_requested())
                co_return;
            continue;
        }

        const PendingImport item = importQueue_.takeFirst();
        // Drops a mark left from before this item's turn, so that only a removal from here on
        // discards its result.
        removedWhileImporting_.remove(item.id);

        // Extraction may render and recognise pages: never on the main thread. A long one is
        // left between two pages when the library goes (the application quitting waits for it)
        // or the document is removed meanwhile.
        const QString path = item.fileURL.toLocalFile();
        // Copies of a stop source share one state: the quitting callback, the member and the token
        // given to the extraction all refer to the same request. If the library's stop was already
        // requested, the callback runs as soon as it is made.
        std::stop_source extraction;
        const std::stop_callback quitting(stop,
                                          [extraction]() mutable { extraction.request_stop(); });
        extracting_ = item.id;
        extractionStop_ = extraction;
        // Futures and tasks are made before they are awaited: the compiler mishandles
        // temporaries inside co_await.
        QFuture<Extracted> extracting = QtConcurrent::run([path, until = extraction.get_token()] {
            // Whatever is thrown on the pool thread is turned into a value here and is sorted out
            // on the main thread after the wait.
            try {
                return Extracted{DocumentTextExtractor::extractText(path, until), nullptr};
            } catch (const DocumentTextExtractor::Stopped&) {
                return Extracted{QString(), nullptr, true};
            } catch (...) {
                return Extracted{QString(), std::current_exception()};
            }
        });
        Extracted extracted = co_await extracting;
        if (stop.stop_requested())
            co_return;
        // The extraction is over, so a removal from now on can no longer be answered by stopping
        // it; the mark tested after the indexing covers that case.
        extracting_ = QUuid();
        std::exception_ptr error = extracted.error;
        if (!error && !extracted.stopped) {
            try {
                // Indexing gets the same identifier as the stored copy, which is what later lets
                // remove and rename find the document.
                auto ingesting = knowledgeBase_->ingest(extracted.text, item.name, item.id);
                co_await std::move(ingesting);
            } catch (...) {
                error = std::current_exception();
            }
            if (stop.stop_requested())
                co_return;
        }

        if (extracted.stopped) {
            // Its document is gone: nothing to index, list or report.
            removedWhileImporting_.remove(item.id);
        } else if (!error) {
            // True when the document was removed while it was being indexed: its fresh entries are
            // taken out again and it is not listed.
            if (removedWhileImporting_.remove(item.id)) {
                knowledgeBase_->remove(item.id);
            } else {
                QList<KBDocument> documents = knowledgeBaseDocuments_;
                documents.append({item.id, item.name, item.addedAt, item.fileURL, extracted.text});
                setKnowledgeBaseDocuments(documents);
            }
        } else {
            // Only collected here; the message is built once at the end of the run, so that later
            // failures do not replace earlier ones on screen.
            importFailures_.append(
                {item.name, failureReason(error), isInConnectedFolder(item.fileURL)});
            logImportFailure(item.name, describe(error));
            // A file just picked leaves no stored copy behind when it fails. A document loaded
            // from the store keeps its copy.
            if (item.isNewUpload)
                KnowledgeBaseDocumentStore::remove(item.id);
        }

        QStringList names = processingDocumentNames_;
        // Removes a single entry: with two queued files called notes.txt, the second one is still
        // shown as being processed.
        names.removeOne(item.name);
        setProcessingDocumentNames(names);
        // Counts imported, failed and stopped items alike, so that the count reaches the total.
        setImportDone(importDone_ + 1);
    }
    finishImportRun();
}

void DocumentLibrary::finishImportRun()
{
    removedWhileImporting_.clear();
    // Without failures the published error is left alone, as it may come from the copying of a
    // pick or from another action.
    if (!importFailures_.isEmpty()) {
        setDocumentUploadError(importFailureMessage(importFailures_));
        importFailures_.clear();
    }
    setImportTotal(0);
    setImportDone(0);
    importWorkerRunning_ = false;
}

bool DocumentLibrary::isInConnectedFolder(const QUrl& file) const
{
    const QString path = file.toLocalFile();
    return std::any_of(connectedFolders_.begin(), connectedFolders_.end(),
                       [&](const ConnectedFolder& folder) {
                           // The slash keeps a sibling out: with the folder /home/Docs, the file
                           // /home/Docs2/a.txt does not match, while /home/Docs/sub/a.txt does.
                           return path.startsWith(folder.path + QLatin1Char('/'));
                       });
}

void DocumentLibrary::ingestDocument()
{
    if (!knowledgeBase_ || documentText_.trimmed().isEmpty())
        return;
    setIsIngesting(true);
    setDocumentUploadError(std::nullopt);
    // Copied before the two input fields are cleared below; the posted task works on these copies,
    // so the user can type the next text at once.
    const QString text = documentText_;
    // A blank name becomes a numbered one: with three documents listed it is "Document 4".
    QString name = documentName_.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Document ") + QString::number(knowledgeBaseDocuments_.size() + 1);
    setProcessingDocumentNames(processingDocumentNames_ + QStringList{name});
    setDocumentText({});
    setDocumentName({});
    QMetaObject::invokeMethod(
        this, [this, text, name] { ingestPastedText(text, name); }, Qt::QueuedConnection);
}

QCoro::Task<void> DocumentLibrary::ingestPastedText(QString text, QString name)
{
    // Tells after the indexing whether the library still exists; until that is tested, only locals
    // may be used, which is why a failure is first kept in one.
    QPointer<DocumentLibrary> self(this);
    const QUuid id = QUuid::createUuid();
    const QDateTime addedAt = nextAddedAt().first();
    std::optional<QString> failure;
    QString stored;
    try {
        // Stored before it is indexed, with the same identifier and moment that the list entry
        // gets further down.
        stored = KnowledgeBaseDocumentStore::persistPastedText(text, name, id,
                                                               Json::fromDateTime(addedAt));
        auto ingesting = knowledgeBase_->ingest(text, name, id);
        co_await std::move(ingesting);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (failure) {
        setDocumentUploadError(QString::fromUtf8(pastedTextFailedPrefix) + *failure);
    } else {
        QList<KBDocument> documents = knowledgeBaseDocuments_;
        documents.append({id, name, addedAt, QUrl::fromLocalFile(stored), text});
        setKnowledgeBaseDocuments(documents);
    }
    QStringList names = processingDocumentNames_;
    names.removeAll(name);
    setProcessingDocumentNames(names);
    setIsIngesting(false);
}

void DocumentLibrary::deleteDocument(QUuid id)
{
    // The index entry goes in a posted call, while the stored copy and the list entry go at once.
    // The knowledge base is the context of the call, so the call is dropped if it is destroyed
    // first.
    if (knowledgeBase_) {
        QMetaObject::invokeMethod(
            knowledgeBase_.get(), [kb = knowledgeBase_.get(), id] { kb->remove(id); },
            Qt::QueuedConnection);
    }
    KnowledgeBaseDocumentStore::remove(id);
    QList<KBDocument> documents = knowledgeBaseDocuments_;
    documents.removeIf([&](const KBDocument& document) { return document.id == id; });
    setKnowledgeBaseDocuments(documents);
}

void DocumentLibrary::renameDocument(QUuid id, QString name)
{
    // A name of nothing but spaces is ignored and the old one stays, as happens for an unknown
    // identifier.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<KBDocument> documents = knowledgeBaseDocuments_;
    const auto it = std::find_if(documents.begin(), documents.end(),
                                 [&](const KBDocument& document) { return document.id == id; });
    if (it == documents.end())
        return;
    it->name = trimmed;
    // The metadata is written as a whole, so the original moment goes in again beside the new
    // name.
    const QDateTime addedAt = it->addedAt;
    setKnowledgeBaseDocuments(documents);
    if (knowledgeBase_) {
        QMetaObject::invokeMethod(
            knowledgeBase_.get(),
            [kb = knowledgeBase_.get(), id, trimmed] { kb->rename(id, trimmed); },
            Qt::QueuedConnection);
    }
    // A connected-folder file has no stored folder: the write fails and the new name lives in
    // the list and the knowledge base only.
    KnowledgeBaseDocumentStore::writeMetadata(id, {trimmed, Json::fromDateTime(addedAt)});
}

QCoro::Task<void> DocumentLibrary::exportDocument(QUuid id)
{
    const auto it = std::find_if(knowledgeBaseDocuments_.begin(), knowledgeBaseDocuments_.end(),
                                 [&](const KBDocument& document) { return document.id == id; });
    // The chooser is a callback that may be unset; without it, or for an unknown document, the
    // export ends silently.
    if (it == knowledgeBaseDocuments_.end() || !services_.chooseSaveFile)
        co_return;
    // Taken before the wait: the list may change while the user chooses, and the iterator must not
    // be used after that.
    const QString source = it->fileURL.toLocalFile();
    const QString fileName = QFileInfo(source).fileName();
    QPointer<DocumentLibrary> self(this);
    auto choosing = services_.chooseSaveFile(fileName);
    const std::optional<QString> target = co_await std::move(choosing);
    // No target means no file was chosen, which is not an error and shows no message.
    if (!self || !target)
        co_return;
    // The panel already asked before replacing a file, so the copy replaces it.
    if (const auto failure = copyReplacing(source, *target))
        setDocumentUploadError(QString::fromUtf8(documentExportFailedPrefix) +
                               QFileInfo(*target).fileName() + QStringLiteral(": ") + *failure);
}

void DocumentLibrary::addDocument(const KBDocument& document)
{
    // Goes through the setter with a new list rather than appending in place, so that the change
    // is signalled.
    setKnowledgeBaseDocuments(knowledgeBaseDocuments_ + QList<KBDocument>{document});
}

// ---------------------------------------------------------------------------------------------
// Published state

QList<QDateTime> DocumentLibrary::nextAddedAt(qsizetype count)
{
    // The clock is read once for the whole group, so its moments differ only by their place in it.
    const QDateTime now = services_.now();
    QList<QDateTime> moments;
    for (qsizetype i = 0; i < count; ++i) {
        // Three documents at .500 s get .498, .499 and .500, so the last one carries the present
        // moment. If .499 was already given out, they become .500, .501 and .502: moments strictly
        // increase across calls, even when the clock stands still or goes back, and may then run
        // slightly ahead of it.
        QDateTime moment = now.addMSecs(-(count - 1 - i));
        if (lastAddedAt_.isValid() && moment <= lastAddedAt_)
            moment = lastAddedAt_.addMSecs(1);
        lastAddedAt_ = moment;
        moments.append(moment);
    }
    return moments;
}

void DocumentLibrary::setKnowledgeBaseDocuments(const QList<KBDocument>& documents)
{
    assignPublished(*this, knowledgeBaseDocuments_, documents,
                    &DocumentLibrary::knowledgeBaseDocumentsChanged);
}

void DocumentLibrary::setProcessingDocumentNames(const QStringList& names)
{
    assignPublished(*this, processingDocumentNames_, names,
                    &DocumentLibrary::processingDocumentNamesChanged);
}

void DocumentLibrary::setIsIngesting(bool value)
{
    assignPublished(*this, isIngesting_, value, &DocumentLibrary::isIngestingChanged);
}

void DocumentLibrary::setDocumentText(const QString& value)
{
    assignPublished(*this, documentText_, value, &DocumentLibrary::documentTextChanged);
}

void DocumentLibrary::setDocumentName(const QString& value)
{
    assignPublished(*this, documentName_, value, &DocumentLibrary::documentNameChanged);
}

void DocumentLibrary::setDocumentUploadError(const std::optional<QString>& message)
{
    assignPublished(*this, documentUploadError_, message,
                    &DocumentLibrary::documentUploadErrorChanged);
}

void DocumentLibrary::setConnectedFolders(const QList<ConnectedFolder>& folders)
{
    assignPublished(*this, connectedFolders_, folders, &DocumentLibrary::connectedFoldersChanged);
}

void DocumentLibrary::setFolderFilesDownloading(int value)
{
    assignPublished(*this, folderFilesDownloading_, value,
                    &DocumentLibrary::folderFilesDownloadingChanged);
}

void DocumentLibrary::setImportTotal(int value)
{
    // A changed count also signals importWaitingForCall, here and for the number done; setting an
    // equal value signals neither.
    if (assignPublished(*this, importTotal_, value, &DocumentLibrary::importTotalChanged))
        Q_EMIT importWaitingForCallChanged();
}

void DocumentLibrary::setImportDone(int value)
{
    if (assignPublished(*this, importDone_, value, &DocumentLibrary::importDoneChanged))
        Q_EMIT importWaitingForCallChanged();
}

void DocumentLibrary::setImportPaused(bool value)
{
    // Does not wake the worker: one that is held sees the change at its next check, up to a second
    // later, and a busy one after its current item.
    assignPublished(*this, importPaused_, value, &DocumentLibrary::importPausedChanged);
}

} // namespace quillmere
