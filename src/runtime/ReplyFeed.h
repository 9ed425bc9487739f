#pragma once

#include <QMetaObject>

#include <functional>

class QNetworkReply;

namespace quillmere {

class ModelFileWriter;

// Hands a reply's data to a download writer as it arrives, while the writer has room: while it
// is behind, the reply's buffer fills and the transfer waits, so memory stays bounded by the two.
// `accept` sees the size of each hand-over before it is made; false drops it and all that
// follows and aborts the reply, as does a failed write. Used on the reply's thread, for as long
// as the reply is awaited.
class ReplyFeed
{
public:
    ReplyFeed(QNetworkReply& reply, ModelFileWriter& writer,
              std::function<bool(qint64 size)> accept = {});
    ~ReplyFeed();
    ReplyFeed(const ReplyFeed&) = delete;
    ReplyFeed& operator=(const ReplyFeed&) = delete;

    // Hands over what is left once the reply has finished, which Qt's buffer bounds.
    void finish() { drain(true); }
    // Whether a write failed (the writer tells why).
    bool writeFailed() const { return writeFailed_; }

private:
    void drain(bool all);

    QNetworkReply& reply_;
    ModelFileWriter& writer_;
    std::function<bool(qint64)> accept_;
    bool writeFailed_ = false;
    bool stopped_ = false;
    QMetaObject::Connection arrivals_;
    QMetaObject::Connection room_;
};

} // namespace quillmere
