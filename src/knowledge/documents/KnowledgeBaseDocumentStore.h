#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <stdexcept>

namespace quillmere {

// The user's own knowledge-base documents on disk: one folder per document, named after its id,
// holding a copy of the file (or the pasted text) and a metadata.json with the display name and
// the date it was added.
namespace KnowledgeBaseDocumentStore {

// A file-system failure while storing a document; what() is the system's reason.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct StoredMetadata
{
    QString name;
    double addedAt = 0; // seconds since 2001-01-01
    friend bool operator==(const StoredMetadata&, const StoredMetadata&) = default;
};

struct PersistedDocument
{
    QUuid id;
    QUrl fileURL; // the stored file
    QString name;
    QDateTime addedAt;
    friend bool operator==(const PersistedDocument&, const PersistedDocument&) = default;
};

// "<AppData>/Quillmere/knowledge-base-documents", created at first use.
QString rootDir();
// "<root>/<UPPER-CASE UUID>"
QString documentDir(const QUuid& id);

// Copies the file into the document's folder under its own name; returns the copy's path.
// `addedAt` (seconds since 2001) is the moment stored as the document's; now when not given.
QString persistUploadedFile(const QString& sourcePath, const QUuid& id,
                            std::optional<double> addedAt = std::nullopt);
// Writes the text atomically to "<name or pasted-text>.txt"; returns the file's path. The
// display name keeps the name as given; the file name is made safe to use as one.
QString persistPastedText(const QString& text, const QString& name, const QUuid& id,
                          std::optional<double> addedAt = std::nullopt);
// Removes the document's folder; failures are ignored.
void remove(const QUuid& id);
QList<PersistedDocument> loadPersistedDocuments();

// metadata.json written straight to the file, any error ignored (also used on rename).
void writeMetadata(const QUuid& id, const StoredMetadata& metadata);

// The file name a pasted-text name is stored under (without ".txt").
QString safeFileBaseName(const QString& name);

} // namespace KnowledgeBaseDocumentStore
} // namespace quillmere
