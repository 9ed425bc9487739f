#pragma once

// The application model with a knowledge base on compiled llama-server stand-ins (embedding and
// answer roles on free loopback ports), whose replies a test sets through the stand-ins' fixture.

#include "app/AppModelTestSupport.h"

#include "app/DocumentLibrary.h"
#include "knowledge/KnowledgeBase.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"

#include "support/LlamaStandin.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere::test {

class AppModelKnowledgeFixture : public AppModelFixture, protected LlamaStandinFiles
{
protected:
    static void SetUpTestSuite()
    {
        // Read once per process, at first use.
        qputenv("QUILLMERE_KB_CACHE_DIR", QFile::encodeName(testRoot() + "/kb-cache"));
        installStandins({QStringLiteral("llama-server")});
        QFile model(testRoot() + "/embed.gguf");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        useOwnStandinFiles();
        embed = onDemand(ModelServer::embeddingArgs());
        gen = onDemand({});
    }

    void TearDown() override
    {
        embed->stop();
        gen->stop();
        AppModelFixture::TearDown();
    }

    static std::unique_ptr<OnDemandModelServer> onDemand(const QStringList& args,
                                                         bool verdictFirst = false)
    {
        return onDemandStandin(testRoot() + "/embed.gguf", args, verdictFirst);
    }

    // A model whose servers have started: it has its knowledge base.
    std::unique_ptr<AppModel> makeKnowledgeModel()
    {
        auto model = makeModel();
        model->adoptKnowledgeBase(std::make_unique<KnowledgeBase>(embed.get(), gen.get()));
        return model;
    }

    // Embedding requests whose text holds `word` fail with a server error.
    void failEmbeddingsOf(const QString& word)
    {
        setFixture(
            {{"embedding",
              QJsonObject{{"rules", QJsonArray{QJsonObject{
                                        {"contains", word}, {"status", 500}, {"body", "no"}}}}}}});
    }

    std::unique_ptr<OnDemandModelServer> embed;
    std::unique_ptr<OnDemandModelServer> gen;
};

// The document names listed by the model, in order.
inline QStringList documentNames(const AppModel& model)
{
    QStringList names;
    for (const KBDocument& document : model.documentLibrary().knowledgeBaseDocuments())
        names.append(document.name);
    return names;
}

// The distinct document sources in the knowledge base's passages.
inline QSet<QUuid> indexedDocuments(const AppModel& model)
{
    QSet<QUuid> ids;
    for (const GroundingChunk& chunk : model.knowledgeBase()->chunks())
        ids.insert(chunk.documentID);
    return ids;
}

} // namespace quillmere::test
