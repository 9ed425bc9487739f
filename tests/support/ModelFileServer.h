#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace quillmere::test {

// A loopback server for model downloads: GET /manifest.json and GET /files/<name> with real
// single-range support, and faults injected per file request on demand. File contents are
// either given or the deterministic pattern byte(i) = i mod 251, generated on the fly so that
// large files cost no memory.
class ModelFileServer
{
public:
    enum class Fault {
        ignoreRange,    // 200 with the whole file
        notFound,       // 404
        serverError,    // 500
        shortPiece,     // 206 with half of the asked range
        dropConnection, // announces the asked range, sends half, closes
        wrongBytes,     // 206 of the right length with other bytes
    };

    ModelFileServer();
    ~ModelFileServer();

    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const { return http_.url(path); }
    QString fileUrl(const QString& name) const { return url(QStringLiteral("/files/") + name); }

    void setManifest(const QByteArray& body, int status = 200);
    void addFile(const QString& name, const QByteArray& content);
    void addPatternFile(const QString& name, qint64 size);
    // The next `count` requests for files fail with `fault`.
    void failNext(Fault fault, int count = 1);
    // Files are sent up to byte `offset` only, until release(): a transfer caught mid-way.
    void holdAt(qint64 offset);
    void release();

    // Each file request as "<name> <Range header>", in arrival order.
    QStringList fileRequests() const;
    int manifestRequests() const;

    static QByteArray pattern(qint64 offset, qint64 length);
    // Lower-case hex SHA-256 of the pattern of `size` bytes.
    static QString patternSha256(qint64 size);

private:
    struct File
    {
        QByteArray content;
        qint64 size = 0;
        bool isPattern = false;
    };

    LoopbackHttpServer http_;
    mutable std::mutex mutex_;
    QByteArray manifest_;
    int manifestStatus_ = 404;
    int manifestRequests_ = 0;
    std::map<QString, File> files_;
    std::deque<Fault> faults_;
    std::optional<qint64> holdAt_;
    std::condition_variable released_;
    QStringList requests_;
};

} // namespace quillmere::test
