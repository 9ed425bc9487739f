#include "runtime/ReplyFeed.h"

#include "runtime/ModelFileWriter.h"

#include <QNetworkReply>

#include <algorithm>

namespace quillmere {

ReplyFeed::ReplyFeed(QNetworkReply& reply, ModelFileWriter& writer,
                     std::function<bool(qint64)> accept)
    : reply_(reply), writer_(writer), accept_(std::move(accept))
{
    arrivals_ =
        QObject::connect(&reply, &QNetworkReply::readyRead, &reply, [this] { drain(false); });
    room_ = QObject::connect(&writer, &ModelFileWriter::roomAvailable, &reply,
                             [this] { drain(false); });
}

ReplyFeed::~ReplyFeed()
{
    // A late signal must not reach this object once it is gone.
    QObject::disconnect(arrivals_);
    QObject::disconnect(room_);
}

void ReplyFeed::drain(bool all)
{
    if (!stopped_ && writer_.failed()) {
        writeFailed_ = stopped_ = true;
        // Not from inside the reply's own signal: Qt would report the error twice.
        QMetaObject::invokeMethod(&reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    if (stopped_) {
        reply_.skip(reply_.bytesAvailable());
        return;
    }
    while (all || writer_.hasRoom()) {
        const qint64 available = reply_.bytesAvailable();
        if (available <= 0)
            return;
        // Hand-overs of one modest size, allocated exactly (QIODevice::read() would reserve the
        // next power of two): the allocator reuses their blocks, where blocks of whatever had
        // piled up would lead it to keep ever larger ones.
        QByteArray bytes(std::min(available, ModelFileWriter::blockSize), Qt::Uninitialized);
        const qint64 size = reply_.read(bytes.data(), bytes.size());
        if (size <= 0)
            return;
        bytes.truncate(size);
        if (accept_ && !accept_(size)) {
            stopped_ = true;
            reply_.skip(reply_.bytesAvailable());
            QMetaObject::invokeMethod(&reply_, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        writer_.append(std::move(bytes));
    }
}

} // namespace quillmere
