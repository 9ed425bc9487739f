#pragma once

#include "transcription/LiveWhisperServer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <optional>

namespace quillmere {

// Posts live chunks to whisper-server strictly one at a time, in the order asked, for both
// transcribers. Every failure is an empty result, which the transcribers treat as silence.
class LiveWhisperClient : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString text;
        QMap<QString, double> languages;
    };

    // `port` is the live server's; tests pass a free one.
    explicit LiveWhisperClient(int port = LiveWhisperServer::port(), QObject* parent = nullptr);

    // Waits for the previous request, then for `ready`; posts only when it resolved to true.
    QCoro::Task<Result> transcribe(QByteArray wav, QString prompt, QString language,
                                   bool wantLanguages, std::optional<QFuture<bool>> ready);

    // Drops bracketed and parenthesised asides and music signs, and collapses white space.
    static QString cleaned(const QString& text);

private:
    QCoro::Task<Result> post(QByteArray wav, QString prompt, QString language, bool wantLanguages);

    int port_;
    std::optional<QFuture<void>> tail_;
    QNetworkAccessManager network_;
};

} // namespace quillmere
