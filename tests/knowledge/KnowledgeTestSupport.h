/*
 * Builds a knowledge base on top of local model servers, drives it synchronously and reads back
 * what it sent them. A test calls `make` first, because `ingest` and `ask` dereference the base
 * that it creates. Both wait for the asynchronous result, so a test reads as plain sequential
 * steps. The request log then shows what reached the servers: `settledLog` waits for it to go
 * quiet, `requests` filters it by path, and `embeddedQueries` and `prompts` narrow that to one
 * kind of text.
 */
#pragma once

// A knowledge base wired to compiled llama-server stand-ins on free loopback ports, with the
// stand-ins' fixture file and request log at hand.

#include "knowledge/KnowledgeBase.h"

#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "support/Await.h"
#include "support/LlamaStandin.h"
#include "support/QtPrinters.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace quillmere::test {

const QString fixedNoMatch = "I don't have a confident answer for that in the knowledge base.";

// A passage vector of 4 floats whose cosine with the question vector {1, 0, 0, 0} is `cosine`.
inline QJsonArray at(double cosine)
{
    // The second component makes the vector unit length, so its dot product with the question
    // vector is already the cosine: 0.6 gives {0.6, 0.8, 0, 0}. The argument must lie in [-1, 1],
    // otherwise the root is NaN.
    return QJsonArray{cosine, std::sqrt(1 - cosine * cosine), 0, 0};
}

class KnowledgeBaseHarness : public ::testing::Test, protected LlamaStandinFiles
{
protected:
    void SetUp() override
    {
        installStandins({QStringLiteral("llama-server")});
        modelPath = testRoot() + QStringLiteral("/model.gguf");
        QFile model(modelPath);
        // Opening for writing creates the file, which stays empty. A failed assertion returns from
        // `SetUp` at once.
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        useOwnStandinFiles();
    }

    void TearDown() override
    {
        // The base holds raw pointers to the servers, so it goes before they are stopped.
        knowledgeBase.reset();
        for (auto* server : {embed.get(), gen.get(), rerank.get()}) {
            // A handle is null when the test never called `make` or switched reranking off.
            if (server)
                server->stop();
        }
    }

    std::unique_ptr<OnDemandModelServer> server(const QStringList& args, bool verdictFirst = false,
                                                const QString& model = {})
    {
        return onDemandStandin(model.isEmpty() ? modelPath : model, args, verdictFirst);
    }

    struct Options
    {
        // When false, the base is given a null rerank server.
        bool rerank = true;
        bool verdictFirst = false;
        // The two missing flags point a server at a model path that the harness never creates.
        bool embedMissing = false;
        bool genMissing = false;
    };

    // May be called again within a test. The old base is dropped before the servers it points to
    // are replaced, and `rerank` is cleared explicitly because it is not reassigned when the
    // option is off.
    KnowledgeBase& make(Options options)
    {
        knowledgeBase.reset();
        rerank.reset();
        const QString missing = testRoot() + QStringLiteral("/missing.gguf");
        embed =
            server(ModelServer::embeddingArgs(), false, options.embedMissing ? missing : QString());
        gen = server({}, options.verdictFirst, options.genMissing ? missing : QString());
        if (options.rerank)
            rerank = server(ModelServer::rerankArgs(), true);
        knowledgeBase = std::make_unique<KnowledgeBase>(embed.get(), gen.get(), rerank.get());
        return *knowledgeBase;
    }

    void ingest(const QString& text, const QString& source)
    {
        // Each call uses a fresh id, so ingesting the same source twice passes two different ids.
        await(knowledgeBase->ingest(text, source, QUuid::createUuid()));
    }

    QueryResult ask(const QString& question, const QString& language = QStringLiteral("en"),
                    bool live = false, std::optional<double> minConfidence = std::nullopt)
    {
        return await(knowledgeBase->query({question, minConfidence,
                                           live ? QuestionSource::live : QuestionSource::asked,
                                           language, language}));
    }

    // Requests still in flight (a delayed or abandoned one) log a moment later: read the log once
    // it is quiet.
    QStringList settledLog() const
    {
        // No file has size -1, so the first round never counts as quiet and at least one pause
        // takes place. Two equal sizes in a row end the loop, and 60 rounds cap it if the log
        // keeps growing.
        qint64 size = -1;
        for (int round = 0; round < 60; ++round) {
            const qint64 now = QFileInfo(logPath).size();
            if (now == size)
                break;
            size = now;
            // The condition never holds, so this is purely a pause.
            waitUntil([] { return false; }, 50);
        }
        return readLogLines(logPath);
    }

    // The bodies of the requests made to `path`, in order.
    QList<QJsonObject> requests(const QString& path) const
    {
        QList<QJsonObject> bodies;
        for (const QString& line : settledLog()) {
            // The log line is JSON whose `body` is itself JSON text, hence the second parse below.
            // A body that does not parse still adds an empty object, so the count of requests
            // stays right.
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry.value("event") == QLatin1String("request") && entry.value("path") == path)
                bodies.append(
                    QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object());
        }
        return bodies;
    }

    QStringList embeddedQueries() const
    {
        QStringList contents;
        for (const QJsonObject& body : requests("/embedding")) {
            const QString content = body.value("content").toString();
            // The prefix is 14 characters long and is cut off; texts embedded under another prefix
            // are left out.
            if (content.startsWith("search_query: "))
                contents.append(content.mid(14));
        }
        return contents;
    }

    // Chat prompts, in order, whose first message begins with `opening`, which is how a test tells
    // one kind of prompt from another.
    QStringList prompts(const QString& opening) const
    {
        QStringList found;
        for (const QJsonObject& body : requests("/v1/chat/completions")) {
            const QString prompt =
                body.value("messages").toArray().first().toObject().value("content").toString();
            if (prompt.startsWith(opening))
                found.append(prompt);
        }
        return found;
    }

    QString modelPath;
    std::unique_ptr<OnDemandModelServer> embed;
    std::unique_ptr<OnDemandModelServer> gen;
    std::unique_ptr<OnDemandModelServer> rerank;
    // Declared after the servers so that it is destroyed before them.
    std::unique_ptr<KnowledgeBase> knowledgeBase;
};

} // namespace quillmere::test
