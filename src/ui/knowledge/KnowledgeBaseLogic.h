#pragma once

#include "app/AppServices.h"
#include "knowledge/documents/ConnectedFolder.h"
#include "knowledge/documents/KBDocument.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillmere::KnowledgeBaseLogic {

inline constexpr char screenTitle[] = "Knowledge base";
inline constexpr char addDocumentLabel[] = "Add a document";
inline constexpr char dropText[] = "Drop a file here";
inline constexpr char chooseFileText[] = "Choose file…";
inline constexpr char chooseFileCaption[] = "PDF, Word, RTF, Markdown or plain text";
inline constexpr char pasteLabel[] = "Or paste text";
inline constexpr char namePlaceholder[] = "Document name (optional)";
inline constexpr char addPastedText[] = "Add pasted text";
inline constexpr char ingestingText[] = "Ingesting…";
inline constexpr char dismissText[] = "Dismiss";
inline constexpr char cancelText[] = "Cancel";
inline constexpr char deleteText[] = "Delete";
inline constexpr char disconnectText[] = "Disconnect";
inline constexpr char deleteMessage[] =
    "This removes it from the knowledge base and deletes the stored copy. This can't be undone.";
inline constexpr char disconnectMessage[] =
    "Its documents are removed from Quillmere. The files in the folder aren't changed.";

inline constexpr char foldersLabel[] = "Connected folders";
inline constexpr char foldersExplanation[] =
    "Connect a folder of documents, such as an Obsidian vault. Quillmere reads its PDF, Word, "
    "RTF, Markdown and text files where they are, and keeps up as you add, edit or delete them.";
inline constexpr char foldersPrivacy[] =
    "Quillmere reads files in this folder and stores extracted text and search data locally. It "
    "does not change or delete source files. Your cloud service keeps syncing as before, and "
    "online-only files may download so Quillmere can read them. Disconnecting removes associated "
    "Quillmere search data, not source files.";
inline constexpr char connectFolderText[] = "Connect a folder…";
// Help texts of the row buttons, shown as given.
inline constexpr char showInFileManagerHelp[] = "Show in file manager";
inline constexpr char viewContentsHelp[] = "View contents";
inline constexpr char renameHelp[] = "Rename";
inline constexpr char downloadHelp[] = "Download";

inline constexpr char sourcesLabel[] = "Sources";
inline constexpr char processingText[] = "Processing…";
inline constexpr char pauseText[] = "Pause";
inline constexpr char resumeText[] = "Resume";
inline constexpr char pausedNote[] = "Paused.";
inline constexpr char waitingForCallNote[] =
    "Paused while you're on a call -- resumes when it ends.";
inline constexpr char runningNote[] = "You can keep using Quillmere while this runs.";
inline constexpr char renameTitle[] = "Rename document";
inline constexpr char renamePlaceholder[] = "Name";
inline constexpr char closeName[] = "Close";

// The last component of a folder's path ("/" stays "/").
QString folderDisplayName(const QString& path);
QString deleteDocumentAlertTitle(const QString& name);
QString disconnectFolderAlertTitle(const QString& path);

bool addPastedEnabled(bool isIngesting, const QString& documentText);
QString addPastedTitle(bool isIngesting);
bool documentsListVisible(const QStringList& processingNames, const QList<KBDocument>& documents);

// The one file importer in its two modes, and what its answer leads to.
AppServices::OpenPanel importerRequest(bool pickingFolder);
struct ImporterCompletion
{
    enum class Action { nothing, connectFolder, ingestFiles };
    Action action = Action::nothing;
    QList<QUrl> urls;
    friend bool operator==(const ImporterCompletion&, const ImporterCompletion&) = default;
};
ImporterCompletion importerCompletion(bool pickingFolder, const QList<QUrl>& urls);
// Only files on this computer: a dragged web link must never become a local path.
QList<QUrl> localFileUrls(const QList<QUrl>& urls);

QString folderCountLine(qsizetype filesCount, const QString& path);
std::optional<QString> iCloudNote(int downloading);

struct ProcessingRows
{
    QStringList shown;
    std::optional<QString> overflowText;
    friend bool operator==(const ProcessingRows&, const ProcessingRows&) = default;
};
ProcessingRows processingRows(const QStringList& names);
QString importProgressText(int done, int total);
struct ProgressRange
{
    int value = 0;
    int maximum = 1;
    friend bool operator==(const ProgressRange&, const ProgressRange&) = default;
};
ProgressRange importProgressRange(int done, int total);
QString importNote(bool paused, bool waitingForCall);
QString pauseResumeTitle(bool paused);

// Newest first; documents added at the same moment keep the model's order.
QList<KBDocument> sortedDocuments(const QList<KBDocument>& documents);
// The display name of the first connected folder that holds the document, else none (a stored
// document).
std::optional<QString> documentFolderName(const QUuid& documentID,
                                          const QList<ConnectedFolder>& folders);
// The same for every document at once: document id to the display name of its first folder.
QHash<QUuid, QString> documentFolderNames(const QList<ConnectedFolder>& folders);

// "yesterday", "3 days ago", "last week", "now": the largest calendar unit that differs.
QString relativeDateText(const QDateTime& addedAt, const QDateTime& now,
                         const QString& locale = {});
// "Added " and the date and time in the locale's abbreviated style.
QString addedLine(const QDateTime& addedAt, const QString& locale = {});
bool renameEnabled(const QString& renameText);

} // namespace quillmere::KnowledgeBaseLogic
