#pragma once

#include "app/AppServices.h"
#include "knowledge/documents/ConnectedFolder.h"
#include "knowledge/documents/KBDocument.h"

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

class FolderWatcher;
class KnowledgeBase;

// The user's documents as the screens see them: the listed documents, the import queue with its
// one worker, pasted text, and the connected folders that feed the queue. The application model
// owns it and lends it the knowledge base once the servers made one; imports wait while a call
// is recorded. Lives on the main thread; a setter emits its NOTIFY signal on a real change.
class DocumentLibrary final : public QObject
{
    Q_OBJECT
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

public:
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
    static constexpr char documentExportFailedPrefix[] = "Couldn't export ";

    // `knowledgeBase` is the model's, null until the servers started; `isCapturing` says
    // whether a call is being recorded. Loads the connected folders.
    DocumentLibrary(const AppServices& services,
                    const std::unique_ptr<KnowledgeBase>& knowledgeBase,
                    std::function<bool()> isCapturing, QObject* parent = nullptr);
    ~DocumentLibrary() override;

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
    // Lists a document the knowledge base already holds.
    void addDocument(const KBDocument& document);
    // The moments `count` new documents count as added, in the order given: now for the last,
    // a millisecond apart before it, and each after every moment handed out before. The list's
    // order and the order the documents load in at the next start follow these moments, so no
    // two documents may share one.
    QList<QDateTime> nextAddedAt(qsizetype count = 1);
    // The message of an import run with failures.
    static QString importFailureMessage(const QList<ImportFailure>& failures);

    // Connected folders. connectFolder gives the folder's number of files, or none when it is,
    // lies in or holds a connected folder.
    std::optional<int> connectFolder(const QUrl& folder);
    void disconnectFolder(QUuid id);
    void syncConnectedFolders(bool loadUnchanged);
    std::optional<ConnectedFolder> connectedFolder(const QUuid& documentID) const;
    // Watches the connected folders again and syncs after their changes.
    void restartFolderWatcher();

    // The model says when recording starts or stops: imports wait meanwhile.
    void captureChanged() { Q_EMIT importWaitingForCallChanged(); }

    // Published state.
    const QString& documentText() const { return documentText_; }
    void setDocumentText(const QString& value);
    const QString& documentName() const { return documentName_; }
    void setDocumentName(const QString& value);
    const QList<KBDocument>& knowledgeBaseDocuments() const { return knowledgeBaseDocuments_; }
    const QStringList& processingDocumentNames() const { return processingDocumentNames_; }
    bool isIngesting() const { return isIngesting_; }
    const std::optional<QString>& documentUploadError() const { return documentUploadError_; }
    void setDocumentUploadError(const std::optional<QString>& message);
    const QList<ConnectedFolder>& connectedFolders() const { return connectedFolders_; }
    int folderFilesDownloading() const { return folderFilesDownloading_; }
    int importTotal() const { return importTotal_; }
    int importDone() const { return importDone_; }
    bool importPaused() const { return importPaused_; }
    void setImportPaused(bool value);
    // Imports wait while a call is recorded.
    bool importWaitingForCall() const { return isCapturing_() && importDone_ < importTotal_; }

Q_SIGNALS:
    void documentTextChanged();
    void documentNameChanged();
    void knowledgeBaseDocumentsChanged();
    void processingDocumentNamesChanged();
    void isIngestingChanged();
    void documentUploadErrorChanged();
    void connectedFoldersChanged();
    void folderFilesDownloadingChanged();
    void importTotalChanged();
    void importDoneChanged();
    void importPausedChanged();
    void importWaitingForCallChanged();

private:
    QDateTime lastAddedAt_;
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
    void scheduleFolderSync();
    void removeFolderDocuments(const QSet<QUuid>& ids);
    bool isInConnectedFolder(const QUrl& file) const;
    QCoro::Task<void> ingestPastedText(QString text, QString name);

    void setKnowledgeBaseDocuments(const QList<KBDocument>& documents);
    void setProcessingDocumentNames(const QStringList& names);
    void setIsIngesting(bool value);
    void setConnectedFolders(const QList<ConnectedFolder>& folders);
    void setFolderFilesDownloading(int value);
    void setImportTotal(int value);
    void setImportDone(int value);

    const AppServices& services_;
    const std::unique_ptr<KnowledgeBase>& knowledgeBase_;
    std::function<bool()> isCapturing_;

    QString documentText_;
    QString documentName_;
    QList<KBDocument> knowledgeBaseDocuments_;
    QStringList processingDocumentNames_;
    bool isIngesting_ = false;
    std::optional<QString> documentUploadError_;
    QList<ConnectedFolder> connectedFolders_;
    int folderFilesDownloading_ = 0;
    int importTotal_ = 0;
    int importDone_ = 0;
    bool importPaused_ = false;

    // Picks whose files are still being copied into the store, in the order they were made.
    QList<QList<PickedFile>> pickedBatches_;
    bool storingPickedFiles_ = false;
    QList<PendingImport> importQueue_;
    bool importWorkerRunning_ = false;
    QSet<QUuid> removedWhileImporting_;
    // The document whose text is being extracted, and what stops that extraction.
    QUuid extracting_;
    std::stop_source extractionStop_;
    QList<ImportFailure> importFailures_;
    bool folderSyncScheduled_ = false;
    std::unique_ptr<FolderWatcher> folderWatcher_;
    // Requested as the library goes: the import worker's wait ends then, not at a turn of the
    // event loop that may never come.
    std::stop_source stop_;
};

} // namespace quillmere
