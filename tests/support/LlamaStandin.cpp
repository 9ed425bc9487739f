/*
 * Gives each test its own numbered log and fixture paths, handed over through environment
 * variables, and builds model servers that start on demand.
 */
#include "support/LlamaStandin.h"

#include "runtime/ModelServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quillmere::test {

void LlamaStandinFiles::useOwnStandinFiles()
{
    // Shared by all calls in the process: the first gets llama-1.log and fixture-1.json, the
    // second llama-2.log and fixture-2.json.
    static int counter = 0;
    ++counter;
    logPath = testRoot() + QStringLiteral("/llama-%1.log").arg(counter);
    fixturePath = testRoot() + QStringLiteral("/fixture-%1.json").arg(counter);
    // Child processes inherit the environment at their start by default, so a running one keeps
    // its earlier paths.
    qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath));
    qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixturePath));
    setFixture({});
}

void LlamaStandinFiles::setFixture(const QJsonObject& fixture) const
{
    QFile file(fixturePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(fixture).toJson());
}

std::unique_ptr<OnDemandModelServer> onDemandStandin(const QString& model, const QStringList& args,
                                                     bool verdictFirst)
{
    auto server = std::make_unique<OnDemandModelServer>(
        std::make_shared<ModelServer>(freePort(), model, args), verdictFirst, false);
    server->setStartTimeout(20);
    return server;
}

} // namespace quillmere::test
