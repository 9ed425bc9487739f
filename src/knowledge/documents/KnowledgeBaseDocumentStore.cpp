#include "knowledge/documents/KnowledgeBaseDocumentStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace quillmere::KnowledgeBaseDocumentStore {

namespace {

const QString metadataFileName = QStringLiteral("metadata.json");
const QString pastedTextName = QStringLiteral("pasted-text");
// Longest file name on common Linux file systems, less room for ".txt".
constexpr qsizetype maximumBaseNameBytes = 255 - 4;

QString computeRootDir()
{
    QString dir;
    try {
        dir = AppPaths::path(QStringLiteral("knowledge-base-documents"));
    } catch (const std::exception&) {
        // Without the data folder every later operation fails or finds nothing on its own.
        dir = QDir::homePath() + QStringLiteral("/.local/share/Quillmere/knowledge-base-documents");
    }
    QDir().mkpath(dir);
    return dir;
}

void makeDocumentDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw StoreError(
            QStringLiteral("The folder \"%1\" couldn't be created.").arg(dir).toStdString());
}

std::optional<StoredMetadata> readMetadata(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const QJsonObject object = Json::parseObject(file.readAll());
        return StoredMetadata{Json::requireString(object, QStringLiteral("name")),
                              Json::requireNumber(object, QStringLiteral("addedAt"))};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// A file left by an interrupted write: a save's "<name>.XXXXXX" or a copy's "qt_temp.XXXXXX".
bool isWriteLeftover(const QString& name)
{
    static const QRegularExpression leftover(
        QStringLiteral("^(qt_temp|.+\\.[^.]+)\\.[A-Za-z0-9]{6}$"));
    return leftover.match(name).hasMatch();
}

// The document's own file in its folder: the one the metadata names when it is there, else the
// first by name that is not hidden, else a pasted text whose name starts with a dot. Never the
// metadata or a leftover of an interrupted write.
QString storedFile(const QString& dir, const std::optional<StoredMetadata>& metadata)
{
    QStringList visible, hidden;
    for (const QFileInfo& entry : QDir(dir).entryInfoList(
             QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = entry.fileName();
        if (name == metadataFileName || isWriteLeftover(name) || !entry.isFile())
            continue;
        (name.startsWith(QLatin1Char('.')) ? hidden : visible) << name;
    }
    const auto path = [&](const QString& name) { return dir + QLatin1Char('/') + name; };
    if (metadata) {
        for (const QString& named :
             {metadata->name, safeFileBaseName(metadata->name) + QStringLiteral(".txt")}) {
            if (visible.contains(named) || hidden.contains(named))
                return path(named);
        }
    }
    if (!visible.isEmpty())
        return path(visible.first());
    for (const QString& name : hidden) {
        if (name.endsWith(QStringLiteral(".txt")))
            return path(name);
    }
    return {};
}

} // namespace

QString rootDir()
{
    static const QString dir = computeRootDir();
    return dir;
}

QString documentDir(const QUuid& id)
{
    return rootDir() + QLatin1Char('/') + Json::fromUuid(id);
}

void writeMetadata(const QUuid& id, const StoredMetadata& metadata)
{
    QJsonObject object{{QStringLiteral("name"), metadata.name},
                       {QStringLiteral("addedAt"), metadata.addedAt}};
    // Whole or not at all: a write cut short must not lose the name the document had.
    AtomicFile::writePrivate(documentDir(id) + QLatin1Char('/') + metadataFileName,
                             Json::encode(object));
}

QString safeFileBaseName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return pastedTextName;
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QChar(0), QLatin1Char('-'));
    if (safe.toUtf8().size() > maximumBaseNameBytes) {
        // Cut whole characters until the UTF-8 form fits.
        qsizetype bytes = 0, end = 0;
        while (end < safe.size()) {
            const qsizetype step = safe[end].isHighSurrogate() && end + 1 < safe.size() ? 2 : 1;
            const qsizetype size = safe.mid(end, step).toUtf8().size();
            if (bytes + size > maximumBaseNameBytes)
                break;
            bytes += size;
            end += step;
        }
        safe.truncate(end);
    }
    return safe;
}

QString persistUploadedFile(const QString& sourcePath, const QUuid& id,
                            std::optional<double> addedAt)
{
    const QString dir = documentDir(id);
    makeDocumentDir(dir);
    const QString fileName = QFileInfo(sourcePath).fileName();
    const QString target = dir + QLatin1Char('/') + fileName;
    QFile source(sourcePath);
    if (!source.copy(target))
        throw StoreError(source.errorString().toStdString());
    writeMetadata(id, {fileName, addedAt.value_or(Json::now())});
    return target;
}

QString persistPastedText(const QString& text, const QString& name, const QUuid& id,
                          std::optional<double> addedAt)
{
    const QString dir = documentDir(id);
    makeDocumentDir(dir);
    const QString baseName = name.isEmpty() ? pastedTextName : name;
    const QString target =
        dir + QLatin1Char('/') + safeFileBaseName(baseName) + QStringLiteral(".txt");
    QString error;
    if (!AtomicFile::writePrivate(target, text.toUtf8(), &error))
        throw StoreError(error.toStdString());
    writeMetadata(id, {baseName, addedAt.value_or(Json::now())});
    return target;
}

void remove(const QUuid& id)
{
    QDir(documentDir(id)).removeRecursively();
}

QList<PersistedDocument> loadPersistedDocuments()
{
    QList<PersistedDocument> documents;
    QDir root(rootDir());
    if (!root.exists())
        return documents;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Sorted by name, so the same folders load in the same order on every launch.
    const QStringList entries = root.entryList(all, QDir::Name);
    for (const QString& entry : entries) {
        const auto id = Json::parseUuid(entry);
        if (!id)
            continue;
        const QString dir = root.filePath(entry);
        if (!QFileInfo(dir).isDir())
            continue;
        const auto metadata = readMetadata(dir + QLatin1Char('/') + metadataFileName);
        const QString documentFile = storedFile(dir, metadata);
        if (documentFile.isEmpty())
            continue;
        PersistedDocument document{*id, QUrl::fromLocalFile(documentFile), {}, {}};
        if (metadata) {
            document.name = metadata->name;
            document.addedAt = Json::toDateTime(metadata->addedAt);
        } else {
            const QFileInfo info(documentFile);
            document.name = info.fileName();
            const QDateTime modified = info.lastModified();
            document.addedAt = modified.isValid() ? modified : QDateTime::currentDateTimeUtc();
        }
        documents << document;
    }
    // In the order they were added; the folders' names are random.
    std::stable_sort(documents.begin(), documents.end(),
                     [](const PersistedDocument& a, const PersistedDocument& b) {
                         return a.addedAt < b.addedAt;
                     });
    return documents;
}

} // namespace quillmere::KnowledgeBaseDocumentStore
