#pragma once

#include "knowledge/QueryRequest.h"
#include "knowledge/QueryResult.h"
#include "knowledge/documents/GroundingChunk.h"
#include "knowledge/retrieval/Candidate.h"
#include "knowledge/retrieval/NameIndex.h"
#include "knowledge/retrieval/PassageMatrix.h"
#include "runtime/KBError.h"
#include "runtime/ModelServerClient.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <span>
#include <stop_token>
#include <utility>

namespace quillmere {

class OnDemandModelServer;

// The searchable index of the user's documents, in memory, with one cache file per document so
// that the next launch gets the embeddings back without the embedding server. It lives on the
// main thread; its coroutines interleave only where they wait (a server start, an HTTP exchange),
// so an ingest appends a document's passages in one step at its end. The model servers belong to
// its owner and may outlive it: an operation still waiting when it is destroyed touches nothing
// of it afterwards and ends with a cancellation: ModelServer::Cancelled, or the client's
// cancelled TransportError when a request was out (or, where failures give an empty result,
// with that result).
class KnowledgeBase : public QObject
{
    Q_OBJECT
public:
    using KBError = quillmere::KBError;

    static constexpr double highConfidence = 0.6;
    static constexpr double lowConfidence = 0.35;

    KnowledgeBase(OnDemandModelServer* embedServer, OnDemandModelServer* genServer,
                  OnDemandModelServer* rerankServer = nullptr, QObject* parent = nullptr);
    ~KnowledgeBase() override;

    const QList<GroundingChunk>& chunks() const { return chunks_; }
    // Rises with every change of the passages: an ingest that added some, a removal that
    // dropped some.
    quint64 passagesRevision() const { return passagesRevision_; }
    OnDemandModelServer* embedServer() const { return embedServer_; }
    OnDemandModelServer* genServer() const { return genServer_; }
    // Absent until the rerank model is installed; each step reads it when it runs.
    OnDemandModelServer* rerankServer() const { return rerankServer_; }
    void setRerankServer(OnDemandModelServer* server) { rerankServer_ = server; }
    // The languages questions are also rendered into for searching; ["en"] until set.
    const QStringList& searchLanguages() const { return searchLanguages_; }
    void setSearchLanguages(const QStringList& languages) { searchLanguages_ = languages; }

    // --- Index and cache ---
    // Adds the passages of one document, from its cache file when that matches the text, else
    // cut, embedded one passage at a time and cached. Never replaces: remove first.
    QCoro::Task<void> ingest(QString text, QString source, QUuid documentID);
    // Drops the documents' passages and deletes their cache files.
    void remove(const QUuid& documentID);
    void remove(const QSet<QUuid>& documentIDs);
    void rename(const QUuid& documentID, const QString& name);

    // SHA-256 of the UTF-8 text as 64 lower-case hex digits.
    static QString hash(const QString& text);
    // QUILLMERE_KB_CACHE_DIR when set (even empty), else <AppData>/Quillmere/knowledge-base-cache;
    // fixed at first use and created then.
    static QString cacheDir();
    static QString cacheFile(const QUuid& documentID);
    static void deleteCache(const QUuid& documentID);

    // --- Model-server requests ---
    // The plain operations acquire the server around one request; the loaded ones expect the
    // caller to hold it.
    QCoro::Task<Embedding> embed(QString text, EmbeddingKind kind, std::stop_token stop = {});
    QCoro::Task<Embedding> embedLoaded(QString text, EmbeddingKind kind, std::stop_token stop = {});
    QCoro::Task<QList<RerankPair>> rerankRequest(int port, QString query, QStringList documents,
                                                 std::stop_token stop = {});
    QCoro::Task<QString> generate(QString prompt, int maxTokens, std::stop_token stop = {});
    QCoro::Task<QString> generateLoaded(QString prompt, int maxTokens, std::stop_token stop = {});
    QCoro::Task<QString> generateJSON(QString prompt, QJsonObject schema, int maxTokens);

    // --- Question answering ---
    // One phrasing of a question in another language, with its query vector.
    using Rendering = std::pair<QString, Embedding>;
    static constexpr int renderingMaxTokens = 160;
    static constexpr int checkMaxTokens = 1500;

    // A stop abandons the query: the request out is aborted, no further one is sent, and the
    // query ends with the client's cancelled TransportError.
    QCoro::Task<QueryResult> query(QueryRequest request, std::stop_token stop = {});
    // Whether the answer model judges that `answer` does not state what `question` asks;
    // false when the check cannot be carried out.
    QCoro::Task<bool> doubtsAnswer(QString question, QString answer);
    // The question with misheard document names corrected; rebuilds the name index after the
    // passages changed, on the thread pool: it reads every word of every passage.
    QCoro::Task<QString> correctingNames(QString question);
    QCoro::Task<QStringList> rendered(QString question, QString into, int count,
                                      std::stop_token stop = {});
    QCoro::Task<QList<Rendering>> renderedVectors(QString question, QStringList into,
                                                  std::stop_token stop = {});
    QList<Candidate> pooled(const QList<Embedding>& vectors);
    QCoro::Task<std::optional<QList<Candidate>>> rerankedIfAvailable(QString question,
                                                                     QList<Candidate> candidates,
                                                                     QList<Candidate> known,
                                                                     std::stop_token stop = {});
    QCoro::Task<QList<Candidate>> multipartCandidates(QString question, QList<Candidate> base,
                                                      QList<Candidate> fill,
                                                      std::stop_token stop = {});

private:
    // Each coroutine holds a guard on this object from its start and calls this after every wait.
    static void throwIfGone(const QPointer<KnowledgeBase>& self);

    OnDemandModelServer* embedServer_;
    OnDemandModelServer* genServer_;
    OnDemandModelServer* rerankServer_;
    ModelServerClient client_;
    QList<GroundingChunk> chunks_;
    QStringList searchLanguages_{QStringLiteral("en")};
    // Rebuilt by name correction whenever the number of passages changed.
    NameIndex nameIndex_;
    // The passage vectors in one block, kept in step with `chunks_` for the scans.
    PassageMatrix passageMatrix_;
    // Counts the changes of the passages, so that a query can tell whether the positions it
    // ranked before an await still name the same passages.
    quint64 passagesRevision_ = 0;
    void passagesAppended();
    void passagesRemoved();
    const PassageMatrix& passageMatrix();
};

} // namespace quillmere
