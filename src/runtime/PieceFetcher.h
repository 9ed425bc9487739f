#pragma once

#include <QFuture>
#include <QNetworkReply>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

class QNetworkRequest;

namespace quillmere {

class ModelFileWriter;

// Fetches the ranged pieces of one download on a thread of its own, with that thread's own
// network client: the reply is read and its bytes are handed to the writer there, so the thread
// that asks for a piece hears only when it is over, however fast the data comes. One piece at a
// time; the writer must outlive the fetcher.
class PieceFetcher final
{
public:
    // How a piece's reply ended.
    struct Outcome
    {
        // The reply answered other than 206 and was given up as soon as that showed.
        bool notRanged = false;
        // More bytes came than were asked for; they were dropped.
        bool overlong = false;
        // A write failed; the writer tells why.
        bool writeFailed = false;
        qint64 received = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
        std::optional<int> status; // the HTTP status, when there was one
    };

    PieceFetcher();
    // Aborts a piece still in flight and ends the thread.
    ~PieceFetcher();
    PieceFetcher(const PieceFetcher&) = delete;
    PieceFetcher& operator=(const PieceFetcher&) = delete;

    // Requests `expected` bytes and hands them to `writer` as they arrive.
    QFuture<Outcome> fetch(const QNetworkRequest& request, qint64 expected,
                           ModelFileWriter& writer);

private:
    struct Piece;

    void start(const std::shared_ptr<Piece>& piece, const QNetworkRequest& request, qint64 expected,
               ModelFileWriter& writer);

    QThread thread_;
    std::unique_ptr<QObject> context_; // lives on `thread_`
    QNetworkReply* active_ = nullptr;  // the fetching thread's
};

} // namespace quillmere
