#include "runtime/PieceFetcher.h"

#include "platform/HttpClient.h"
#include "runtime/ModelFileWriter.h"
#include "runtime/ReplyFeed.h"

#include <QNetworkAccessManager>
#include <QPromise>

namespace quillmere {

namespace {

// Qt's buffer for a reply: while the writer is behind it fills, and the transfer waits. Qt reads
// the socket in blocks of up to this size, and a modest one keeps them alike, so that the
// allocator reuses them rather than keeping memory for every size it saw; much smaller, and the
// transfer waits on this thread too often.
constexpr qint64 readBufferSize = 512 << 10;

} // namespace

// One piece in flight, kept by the connections of its reply: the result is given when the
// reply finishes, or when the reply goes without finishing (the thread ended under it).
struct PieceFetcher::Piece
{
    ~Piece()
    {
        feed.reset();
        if (!given)
            give();
    }

    void give()
    {
        given = true;
        promise.addResult(outcome);
        promise.finish();
    }

    QPromise<Outcome> promise;
    Outcome outcome;
    std::optional<ReplyFeed> feed;
    bool given = false;
};

PieceFetcher::PieceFetcher() : context_(std::make_unique<QObject>())
{
    thread_.setObjectName(QStringLiteral("Download"));
    context_->moveToThread(&thread_);
    thread_.start();
}

PieceFetcher::~PieceFetcher()
{
    QMetaObject::invokeMethod(context_.get(), [this] {
        if (active_)
            active_->abort();
        QThread::currentThread()->quit();
    });
    thread_.wait();
}

QFuture<PieceFetcher::Outcome> PieceFetcher::fetch(const QNetworkRequest& request, qint64 expected,
                                                   ModelFileWriter& writer)
{
    auto piece = std::make_shared<Piece>();
    piece->promise.start();
    QFuture<Outcome> future = piece->promise.future();
    QMetaObject::invokeMethod(context_.get(), [this, piece, request, expected, &writer] {
        start(piece, request, expected, writer);
    });
    return future;
}

void PieceFetcher::start(const std::shared_ptr<Piece>& piece, const QNetworkRequest& request,
                         qint64 expected, ModelFileWriter& writer)
{
    QNetworkReply* reply = HttpClient::shared().get(request);
    active_ = reply;
    reply->setReadBufferSize(readBufferSize);
    Piece* p = piece.get();
    // Give up on a wrong answer as soon as it shows, rather than after a whole file of it.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [p, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 206 && !p->outcome.notRanged) {
            p->outcome.notRanged = true;
            // Not from inside the reply's own signal: Qt would report the error twice.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    // The feed lives inside the piece, so it may point at it.
    p->feed.emplace(*reply, writer, [p, expected](qint64 size) {
        if (p->outcome.notRanged)
            return false;
        if (p->outcome.received + size > expected) {
            p->outcome.overlong = true;
            return false;
        }
        p->outcome.received += size;
        return true;
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, piece, reply] {
        Outcome& outcome = piece->outcome;
        piece->feed->finish();
        outcome.writeFailed = piece->feed->writeFailed();
        piece->feed.reset();
        outcome.error = reply->error();
        outcome.errorString = reply->errorString();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            outcome.status = status.toInt();
        if (active_ == reply)
            active_ = nullptr;
        reply->deleteLater();
        piece->give();
    });
}

} // namespace quillmere
