#include "knowledge/KnowledgeBase.h"

#include "knowledge/documents/Chunking.h"
#include "knowledge/documents/DocumentCache.h"
#include "platform/AppPaths.h"
#include "platform/RunBlocking.h"
#include "records/JsonConventions.h"
#include "runtime/OnDemandModelServer.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace quillmere {

using namespace Qt::StringLiterals;

namespace {

QString computeCacheDir()
{
    QString dir;
    if (qEnvironmentVariableIsSet("QUILLMERE_KB_CACHE_DIR")) {
        // Set to anything, the empty string included: a path from the current directory.
        dir = QDir::current().absoluteFilePath(qEnvironmentVariable("QUILLMERE_KB_CACHE_DIR"));
    } else {
        try {
            dir = AppPaths::path(u"knowledge-base-cache"_s);
        } catch (const std::exception&) {
            // Without the data folder nothing can be cached; ingests still work in memory.
            dir = QDir::homePath() + u"/.local/share/Quillmere/knowledge-base-cache"_s;
        }
    }
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

std::optional<DocumentCache> readCache(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeDocumentCache(file.readAll());
}

// Straight to the file: a write cut short by a crash reads back as no cache and is rebuilt.
void writeCache(const QString& path, const DocumentCache& cache)
{
    const auto bytes = encodeDocumentCache(cache);
    if (!bytes)
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(*bytes);
}

struct CacheLookup
{
    QString hash;
    std::optional<DocumentCache> cache;
};

CacheLookup lookUpCache(const QString& text, const QString& path)
{
    return CacheLookup{KnowledgeBase::hash(text), readCache(path)};
}

QStringList passagesOf(const QString& text, const QString& source)
{
    return Chunking::sentenceChunks(text, Chunking::documentTitle(text, source));
}

} // namespace

KnowledgeBase::KnowledgeBase(OnDemandModelServer* embedServer, OnDemandModelServer* genServer,
                             OnDemandModelServer* rerankServer, QObject* parent)
    : QObject(parent), embedServer_(embedServer), genServer_(genServer), rerankServer_(rerankServer)
{}

KnowledgeBase::~KnowledgeBase() = default;

void KnowledgeBase::throwIfGone(const QPointer<KnowledgeBase>& self)
{
    if (!self)
        throw ModelServer::Cancelled();
}

QString KnowledgeBase::hash(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString KnowledgeBase::cacheDir()
{
    static const QString dir = computeCacheDir();
    return dir;
}

QString KnowledgeBase::cacheFile(const QUuid& documentID)
{
    return cacheDir() + u'/' + Json::fromUuid(documentID) + u".json"_s;
}

void KnowledgeBase::deleteCache(const QUuid& documentID)
{
    QFile::remove(cacheFile(documentID));
}

QCoro::Task<void> KnowledgeBase::ingest(QString text, QString source, QUuid documentID)
{
    QPointer<KnowledgeBase> self(this);
    const QString path = cacheFile(documentID);
    // Hashing and decoding a large cache file happen off the main thread.
    // Awaited values are named locals: GCC 12 mishandles temporaries inside an await expression.
    auto lookingUp = runBlocking([text, path] { return lookUpCache(text, path); });
    CacheLookup lookup = co_await std::move(lookingUp);
    throwIfGone(self);
    if (lookup.cache && lookup.cache->textHash == lookup.hash &&
        lookup.cache->chunkVersion == Chunking::version) {
        chunks_.append(std::move(lookup.cache->chunks));
        passagesAppended();
        co_return;
    }

    auto chunking = runBlocking([text, source] { return passagesOf(text, source); });
    const QStringList passages = co_await std::move(chunking);
    throwIfGone(self);
    DocumentCache written;
    written.textHash = lookup.hash;
    written.chunkVersion = Chunking::version;
    if (!passages.isEmpty()) {
        QList<GroundingChunk> added;
        added.reserve(passages.size());
        for (const QString& passage : passages) {
            auto acquiring = embedServer_->acquire();
            const ModelServerLease lease = co_await std::move(acquiring);
            throwIfGone(self);
            auto embedding = embedLoaded(passage, EmbeddingKind::document);
            Embedding vec = co_await std::move(embedding);
            throwIfGone(self);
            added.append({documentID, source, passage, std::move(vec)});
        }
        // One step, so a query sees none or all of the document's passages.
        chunks_.append(added);
        passagesAppended();
        written.chunks = std::move(added);
    }
    auto writing = runBlocking([path, written] { writeCache(path, written); });
    co_await std::move(writing);
}

void KnowledgeBase::remove(const QUuid& documentID)
{
    remove(QSet<QUuid>{documentID});
}

void KnowledgeBase::remove(const QSet<QUuid>& documentIDs)
{
    // One pass and one rebuild of the matrix for the whole set: a folder taken away removes
    // hundreds of documents at once, on the main thread.
    const qsizetype removed = chunks_.removeIf(
        [&](const GroundingChunk& chunk) { return documentIDs.contains(chunk.documentID); });
    if (removed > 0)
        passagesRemoved();
    for (const QUuid& documentID : documentIDs)
        deleteCache(documentID);
}

void KnowledgeBase::rename(const QUuid& documentID, const QString& name)
{
    DocumentCache rewritten;
    for (GroundingChunk& chunk : chunks_) {
        if (chunk.documentID == documentID) {
            chunk.source = name;
            rewritten.chunks.append(chunk);
        }
    }
    // With none of its passages in memory, a rewrite would leave an empty passage list under
    // the document's hash, which the next ingest would take as a valid hit.
    if (rewritten.chunks.isEmpty())
        return;
    const QString path = cacheFile(documentID);
    const auto old = readCache(path);
    if (!old)
        return;
    rewritten.textHash = old->textHash;
    rewritten.chunkVersion = Chunking::version;
    writeCache(path, rewritten);
}

} // namespace quillmere
