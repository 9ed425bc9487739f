#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace quillmere {

// The partial file of one download (a model, an update package), written on a thread of its own
// as the data arrives, with the SHA-256 of everything it holds kept up to date on the way:
// neither a write nor the final check stalls the main thread, and the file is never read back
// but for the bytes it held when opened. Bytes come in pieces: commit() keeps a piece,
// rollback() drops every byte since the last piece that was written whole, so the file stays a
// clean prefix of the download. Used from the thread that made it.
class ModelFileWriter final : public QObject
{
    Q_OBJECT
public:
    // Bytes handed over and not yet written, above which append() should wait for room.
    static constexpr qint64 backlogLimit = 16 << 20;
    // The size in which bytes are best handed over and files read for hashing: blocks of one
    // modest size are reused by the allocator, where larger ones would lead it to keep memory.
    static constexpr qint64 blockSize = 256 << 10;

    // Opens `path` (created when missing) to append to it, and starts hashing what it holds.
    // The result of a failed open shows as a failure of the first write.
    explicit ModelFileWriter(const QString& path, QObject* parent = nullptr);
    // Finishes the writes handed over; hashing stops.
    ~ModelFileWriter() override;

    // The file's size when it was opened.
    qint64 initialSize() const { return initialSize_; }

    // Whether more bytes may be handed over now; when not, roomAvailable() follows.
    bool hasRoom();
    void append(QByteArray bytes);
    // The bytes appended since the last commit are a whole piece.
    void commit();
    // Whether a write failed; later bytes are dropped until rollback().
    bool failed() const;
    // The first write error since the last rollback.
    QString errorString() const;

    // Waits for the queued writes, truncates the file after its last piece written whole and
    // returns its size; a failed truncation is thrown as the write error.
    QCoro::Task<qint64> rollback();
    // Waits for the queued writes: the first write error since the last rollback, or none.
    QCoro::Task<QString> settle();
    // The lower-case hex SHA-256 of the whole file, once every write is done; throws the
    // write or read error.
    QCoro::Task<QString> digest();

Q_SIGNALS:
    // After hasRoom() said no, the backlog fell to half of the limit (emitted by the writing
    // thread, so it arrives queued).
    void roomAvailable();

private:
    struct Worker;

    std::shared_ptr<Worker> worker_;
    qint64 initialSize_ = 0;
};

} // namespace quillmere
