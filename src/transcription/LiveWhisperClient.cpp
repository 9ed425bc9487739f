#include "transcription/LiveWhisperClient.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUuid>

#include <memory>

namespace quillmere {

namespace {

// One stalled chunk must not hold up the chain for longer than this.
constexpr int requestTimeoutMs = 15000;

QByteArray field(const QByteArray& boundary, const char* name, const QString& value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}

// Whether the readiness future resolved to true; a future given up without a value is false.
QCoro::Task<bool> resolvedTrue(QFuture<bool> future)
{
    if (!future.isFinished()) {
        QFutureWatcher<bool> watcher;
        watcher.setFuture(future);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    }
    co_return future.resultCount() > 0 && future.result();
}

} // namespace

LiveWhisperClient::LiveWhisperClient(int port, QObject* parent) : QObject(parent), port_(port)
{
    network_.setProxy(QNetworkProxy::NoProxy);
}

QCoro::Task<LiveWhisperClient::Result>
LiveWhisperClient::transcribe(QByteArray wav, QString prompt, QString language, bool wantLanguages,
                              std::optional<QFuture<bool>> ready)
{
    // Its owner may end this client while a request waits (a call ended during the server's
    // start): nothing of it is touched after a wait unless it is still there.
    QPointer<LiveWhisperClient> self(this);
    // Chain behind the previous request so that at most one inference runs at a time, in the
    // order the transcribers asked.
    const std::optional<QFuture<void>> previous = tail_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    tail_ = done->future();
    const auto release = qScopeGuard([done] { done->finish(); });

    if (previous)
        co_await *previous;
    if (!self || !ready)
        co_return Result{};
    // Never co_await inside a condition: g++ 12 then destroys the expression's temporaries when
    // the coroutine suspends (the server may still be starting) and again after it resumes.
    auto checking = resolvedTrue(*ready);
    const bool isReady = co_await std::move(checking);
    if (!self || !isReady)
        co_return Result{};
    auto posting = post(std::move(wav), std::move(prompt), std::move(language), wantLanguages);
    co_return co_await std::move(posting);
}

QCoro::Task<LiveWhisperClient::Result> LiveWhisperClient::post(QByteArray wav, QString prompt,
                                                               QString language, bool wantLanguages)
{
    const QByteArray boundary =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    // Built in one buffer: the audio is the bulk of the body and is copied once.
    QByteArray body;
    body.reserve(wav.size() + 1024 + prompt.size() * 3);
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"chunk.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\n";
    body += wav;
    body += "\r\n";
    body += field(boundary, "response_format",
                  wantLanguages ? QStringLiteral("verbose_json") : QStringLiteral("text"));
    body += field(boundary, "language", language);
    if (!prompt.isEmpty())
        body += field(boundary, "prompt", prompt);
    body += "--" + boundary + "--\r\n";

    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/inference").arg(port_)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=") + boundary);
    request.setTransferTimeout(requestTimeoutMs);
    QPointer<QNetworkReply> reply = network_.post(request, body);
    co_await reply.get();
    if (!reply)
        co_return Result{};
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return Result{};
    const QByteArray answer = reply->readAll();

    if (!wantLanguages) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(answer);
        if (decoder.hasError())
            co_return Result{};
        co_return Result{cleaned(text), {}};
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        co_return Result{};
    const QJsonObject object = document.object();
    Result result;
    if (object.value(QLatin1String("text")).isString())
        result.text = cleaned(object.value(QLatin1String("text")).toString());
    const QJsonObject probabilities =
        object.value(QLatin1String("language_probabilities")).toObject();
    for (auto it = probabilities.begin(); it != probabilities.end(); ++it) {
        if (it.value().isDouble())
            result.languages.insert(it.key(), it.value().toDouble());
    }
    co_return result;
}

QString LiveWhisperClient::cleaned(const QString& text)
{
    static const QRegularExpression asides(QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)|\u266A"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(asides, QStringLiteral(" "));
    result.replace(whiteSpace, QStringLiteral(" "));
    return result.trimmed();
}

} // namespace quillmere
