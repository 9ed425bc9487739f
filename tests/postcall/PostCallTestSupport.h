#pragma once

// Shared by the post-call tests: a loopback answer server that records each chat request and
// answers as told, and an on-demand answer server on the llama-server stand-in.

#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <thread>

namespace quillmere::test {

struct RecordedRequest
{
    std::string method, path, contentType;
    QJsonObject body;
    QString prompt() const
    {
        return body.value("messages").toArray().first().toObject().value("content").toString();
    }
};

// The body of a chat reply carrying `content`.
inline std::string chatReply(const QString& content)
{
    const QJsonObject reply{
        {"choices", QJsonArray{QJsonObject{
                        {"index", 0},
                        {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

// A fake answer server: every POST to /v1/chat/completions is recorded and answered with the
// current status and body, after the current delay.
class FakeAnswerServer
{
public:
    FakeAnswerServer()
    {
        http_.server().Post("/v1/chat/completions", [this](const httplib::Request& request,
                                                           httplib::Response& response) {
            int delay = 0;
            {
                QMutexLocker lock(&mutex_);
                requests_.append(
                    {request.method, request.path, request.get_header_value("Content-Type"),
                     QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object()});
                delay = delayMs_;
                response.status = status_;
                response.set_content(body_, "application/json");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        });
        http_.start();
    }

    void reply(const QString& content, int status = 200) { replyRaw(chatReply(content), status); }
    void replyRaw(std::string body, int status = 200)
    {
        QMutexLocker lock(&mutex_);
        body_ = std::move(body);
        status_ = status;
    }
    void setDelay(int ms)
    {
        QMutexLocker lock(&mutex_);
        delayMs_ = ms;
    }
    QList<RecordedRequest> requests()
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }
    int port() const { return http_.port(); }

private:
    LoopbackHttpServer http_;
    QMutex mutex_;
    QList<RecordedRequest> requests_;
    std::string body_ = chatReply("{}");
    int status_ = 200;
    int delayMs_ = 0;
};

// An answer server on the llama-server stand-in, replies driven by a fixture file; its requests
// are logged to `log`.
struct StandinAnswerServer
{
    QString log, fixture;
    std::unique_ptr<OnDemandModelServer> server;

    StandinAnswerServer()
    {
        installStandins({QStringLiteral("llama-server")});
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString model = testRoot() + "/answer-" + tag + ".gguf";
        QFile(model).open(QIODevice::WriteOnly);
        log = testRoot() + "/llama-" + tag + ".log";
        fixture = testRoot() + "/fixture-" + tag + ".json";
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(log));
        qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixture));
        server = std::make_unique<OnDemandModelServer>(
            std::make_shared<ModelServer>(freePort(), model, QStringList{}), false, false);
        server->setIdleDelay(std::chrono::milliseconds(300));
        server->setStartTimeout(20);
    }
    ~StandinAnswerServer() { server->stop(); }

    // Chat rules: the first whose `contains` text occurs in the prompt gives `content`.
    void setChatRules(const QJsonArray& rules) const
    {
        QFile file(fixture);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(QJsonObject{{"chat", QJsonObject{{"rules", rules}}}}).toJson());
    }

    // The bodies of the chat requests the stand-in answered. It logs a request just after its
    // reply has gone out, so this waits (a few seconds at most) until `atLeast` are logged.
    QList<QJsonObject> chatRequests(qsizetype atLeast = 0) const
    {
        QList<QJsonObject> bodies;
        waitUntil([&] { return (bodies = loggedChatRequests()).size() >= atLeast; }, 3000);
        return bodies;
    }

    QList<QJsonObject> loggedChatRequests() const
    {
        QList<QJsonObject> bodies;
        for (const QString& line : readLogLines(log)) {
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry.value("event") == QLatin1String("request") &&
                entry.value("path") == QLatin1String("/v1/chat/completions"))
                bodies.append(
                    QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object());
        }
        return bodies;
    }
};

} // namespace quillmere::test
