// Times the knowledge base's document path: cutting 1 MB of text into passages, and ingesting a
// 1,000-passage document (768 floats each) from its cache file, against the embedding requests
// that the cache saves (measured on the llama-server stand-in, which answers at once; a real
// embedding model is far slower, so the saving shown is a lower bound). Then the main thread's
// longest stall while a connected folder of 500 documents (25,000 passages) is disconnected
// beside another folder of 50 documents that stays.

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/documents/Chunking.h"
#include "knowledge/documents/ConnectedFolderStore.h"
#include "knowledge/documents/DocumentCache.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"

#include "BenchAppModel.h"
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "MainThreadStalls.h"

#include "support/Await.h"
#include "support/StandinRuntime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

QString oneMegabyteOfText()
{
    const QStringList sentences{
        QStringLiteral("Our enterprise plan includes single sign-on and audit logs."),
        QStringLiteral("Support answers within four hours on business days!"),
        QStringLiteral("Does the integration sync contacts both ways?"),
        QStringLiteral("Prices are per seat and month, billed yearly, and exclude VAT."),
        QStringLiteral("Data stays in the EU region that the customer picks at sign-up.")};
    QString text = QStringLiteral("# Product handbook\n\n");
    int block = 0;
    while (text.size() < 1'000'000) {
        if (block % 7 == 0)
            text += QStringLiteral("PRICING AND PLANS\n");
        for (int i = 0; i < 6; ++i)
            text += sentences[(block + i) % sentences.size()] + QLatin1Char(' ');
        text += QStringLiteral("\n\n");
        if (block % 11 == 0)
            text += QStringLiteral("| Plan | Price |\n|---|---|\n| Pro | 10 |\n| Team | 20 |\n\n");
        ++block;
    }
    return text;
}

// A connected folder of `documents` documents whose passages are in the knowledge base's cache:
// each document's cache file holds `passages` passages of 768 random floats.
ConnectedFolder cachedFolder(const QString& path, int documents, int passages, std::mt19937& random)
{
    std::normal_distribution<float> normal;
    ConnectedFolder folder;
    folder.path = path;
    QDir().mkpath(path);
    for (int d = 0; d < documents; ++d) {
        const QString name = QStringLiteral("notes-%1.md").arg(d);
        const QUuid id = QUuid::createUuid();
        folder.files.insert(name, {id, 800000000.0 + d, 4000});
        DocumentCache cache{KnowledgeBase::hash(name), Chunking::version, {}, {}};
        for (int p = 0; p < passages; ++p) {
            Embedding vec(768);
            for (float& v : vec)
                v = normal(random) * 0.036f;
            cache.chunks.append(
                {id, name, QStringLiteral("[%1] Passage %2 of the account notes.").arg(name).arg(p),
                 std::move(vec)});
        }
        QFile file(KnowledgeBase::cacheFile(id));
        if (file.open(QIODevice::WriteOnly))
            file.write(*encodeDocumentCache(cache));
    }
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    qputenv("QUILLMERE_KB_CACHE_DIR", QFile::encodeName(test::testRoot() + "/kb-cache"));
    QApplication app(argc, argv);

    // 1. Chunking.
    const QString text = oneMegabyteOfText();
    QElapsedTimer timer;
    timer.start();
    const QString title = Chunking::documentTitle(text, QStringLiteral("handbook.md"));
    const QStringList passages = Chunking::sentenceChunks(text, title);
    std::printf("chunking %.2f MB of text: %.1f ms, %lld passages\n", double(text.size()) / 1e6,
                msSince(timer), static_cast<long long>(passages.size()));

    // 2. A cache hit of a 1,000-passage document.
    const QString documentText = passages.mid(0, 1000).join(QLatin1Char('\n'));
    const QUuid id = QUuid::createUuid();
    std::mt19937 random(7); // NOLINT(bugprone-random-generator-seed): the same data every run
    std::normal_distribution<float> normal;
    DocumentCache cache{KnowledgeBase::hash(documentText), Chunking::version, {}, {}};
    for (int i = 0; i < 1000; ++i) {
        Embedding vec(768);
        for (float& v : vec)
            v = normal(random) * 0.036f;
        cache.chunks.append({id, QStringLiteral("handbook.md"), passages[i], std::move(vec)});
    }
    timer.restart();
    const QByteArray bytes = *encodeDocumentCache(cache);
    const double encodeMs = msSince(timer);
    QFile file(KnowledgeBase::cacheFile(id));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    std::printf("cache file of 1000 passages x 768 floats: %.1f MB, encoded in %.1f ms\n",
                double(bytes.size()) / 1e6, encodeMs);
    const qsizetype vecAt = bytes.indexOf("\"vec\":[");
    std::printf("  first floats as written: %s...\n", bytes.mid(vecAt, 60).constData());

    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        KnowledgeBase kb(nullptr, nullptr);
        timer.restart();
        test::await(kb.ingest(documentText, QStringLiteral("handbook.md"), id));
        best = std::min(best, msSince(timer));
        if (kb.chunks().size() != 1000) {
            std::printf("cache missed: %lld passages\n",
                        static_cast<long long>(kb.chunks().size()));
            return 1;
        }
    }
    std::printf("ingest from the cache (hash, read, decode): best of 5 %.1f ms\n", best);

    // 3. What the cache saves: embedding requests on the stand-in.
    test::installStandins({QStringLiteral("llama-server")});
    const QString model = test::testRoot() + "/embed.gguf";
    QFile(model).open(QIODevice::WriteOnly);
    OnDemandModelServer server(
        std::make_shared<ModelServer>(test::freePort(), model, ModelServer::embeddingArgs()), false,
        false);
    KnowledgeBase kb(&server, &server);
    test::await(kb.embed(QStringLiteral("warm up"), EmbeddingKind::document));
    const int requests = 200;
    timer.restart();
    for (int i = 0; i < requests; ++i)
        test::await(kb.embed(passages[i], EmbeddingKind::document));
    const double perRequest = msSince(timer) / requests;
    std::printf("embedding on the stand-in: %.2f ms per passage, so >= %.0f ms for 1000 passages "
                "(a real model takes far longer)\n",
                perRequest, perRequest * 1000);
    server.stop();

    // 4. Disconnecting a folder of 500 documents, 50 passages each, while 50 other documents stay.
    const int folderDocuments = 500, keptDocuments = 50, passagesEach = 50;
    const ConnectedFolder taken =
        cachedFolder(test::testRoot() + "/folders/Accounts", folderDocuments, passagesEach, random);
    const ConnectedFolder kept =
        cachedFolder(test::testRoot() + "/folders/Pricing", keptDocuments, passagesEach, random);
    ConnectedFolderStore::save({taken, kept});
    double stallMs = 1e9;
    {
        AppModel model(benchServices());
        model.adoptKnowledgeBase(std::make_unique<KnowledgeBase>(nullptr, nullptr));
        KnowledgeBase& base = *model.knowledgeBase();
        for (const ConnectedFolder& folder : {taken, kept}) {
            for (auto entry = folder.files.begin(); entry != folder.files.end(); ++entry) {
                test::await(base.ingest(entry.key(), entry.key(), entry->documentID));
                model.documentLibrary().addDocument(
                    {entry->documentID, entry.key(), QDateTime::currentDateTimeUtc(),
                     QUrl::fromLocalFile(folder.path + '/' + entry.key()), entry.key()});
            }
        }
        const qsizetype before = base.chunks().size();
        const qsizetype remaining = qsizetype(keptDocuments) * passagesEach;

        MainThreadStalls stalls;
        timer.restart();
        stalls.start();
        model.documentLibrary().disconnectFolder(taken.id);
        const bool removed =
            test::waitUntil([&] { return base.chunks().size() == remaining; }, 600000);
        const double removalMs = msSince(timer);
        // A few more ticks after the last of the work.
        test::waitUntil([] { return false; }, 50);
        stalls.stop();
        stallMs = double(stalls.longestBusyNs()) / 1e6;
        std::printf("disconnecting a folder of %d documents (%lld of %lld passages): %s after "
                    "%.1f ms\n",
                    folderDocuments, static_cast<long long>(before - remaining),
                    static_cast<long long>(before), removed ? "removed" : "NOT removed", removalMs);
        std::printf("longest main-thread stall: %.1f ms of its own work; longest gap between "
                    "1 ms ticks %.1f ms (wall clock, includes other programs' time)\n",
                    stallMs, double(stalls.longestGapNs()) / 1e6);
        stalls.printStalls();
        if (!removed)
            stallMs = 1e9;
    }

    // The cache must beat asking again even against a model that answers at once.
    result("cache_ingest_vs_embedding", best / (perRequest * 1000), Goal::below, 1, "ratio");
    // The window keeps answering while a folder is taken away.
    result("folder_disconnect_main_thread_stall", stallMs, Goal::below, 100, "ms");
    return 0;
}
