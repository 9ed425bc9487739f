/*
 * Appends incoming bytes to a file that may already hold part of the data, while a second thread
 * keeps the running SHA-256 of the same bytes. append() queues each buffer on both lanes, and
 * commit() marks the point that rollback() can return to. Jobs within a lane run in order, so a
 * job queued behind the others sees all their work done; rollback(), settle() and digest() rely on
 * this. Backlog counters shared by both lanes tell the caller when to hold back. Errors are stored
 * by the lanes and surface in the calling methods.
 */
#include "runtime/ModelFileWriter.h"

#include "runtime/ModelDownloader.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quillmere {

namespace {

using HashContext = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// Gives a null context when OpenSSL cannot supply one, which the constructor turns into a hash
// error.
HashContext newSha256()
{
    HashContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        context.reset();
    return context;
}

// Duplicates a digest in progress, so that it can be finished or kept while the original goes on;
// null on failure.
HashContext copyOf(const HashContext& context)
{
    HashContext copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (copy && EVP_MD_CTX_copy_ex(copy.get(), context.get()) != 1)
        copy.reset();
    return copy;
}

// A result handed back from a worker thread: a value or the reason there is none.
template <typename T> struct Outcome
{
    // Meaningful only while `error` is empty, except in truncate(), which fills it either way.
    T value{};
    QString error;
};

// One thread running queued jobs in order; `backlog` counts the bytes its jobs still hold.
struct Lane
{
    void start()
    {
        thread = std::thread([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                    // Reached with an empty queue only when stopping, so jobs queued before stop()
                    // still run.
                    if (jobs.empty())
                        return;
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                // Runs outside the lock, so that a slow write or read never holds up post().
                job();
            }
        });
    }

    void post(qint64 bytes, std::function<void()> job)
    {
        // Counted before the job is visible; otherwise the worker could subtract the bytes first
        // and take the backlog below zero.
        backlog += bytes;
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    template <typename T> QFuture<Outcome<T>> run(std::function<Outcome<T>()> job)
    {
        // Shared because std::function needs a copyable callable and QPromise can only be moved.
        auto promise = std::make_shared<QPromise<Outcome<T>>>();
        QFuture<Outcome<T>> future = promise->future();
        promise->start();
        post(0, [promise, job = std::move(job)] {
            promise->addResult(job());
            promise->finish();
        });
        return future;
    }

    // Runs what is queued, then ends the thread.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            // Set under the lock, so that the thread cannot miss the wake-up between testing the
            // condition and going to sleep.
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    // Atomic because hashExisting() reads it without the mutex.
    std::atomic<bool> stopping = false;
    std::atomic<qint64> backlog = 0;
    std::thread thread;
};

} // namespace

// Writing and hashing run on two threads of their own, so that each goes at its own speed.
struct ModelFileWriter::Worker
{
    explicit Worker(ModelFileWriter* writer) : owner(writer) {}

    // The writing thread's.

    void write(const QByteArray& bytes)
    {
        // A write cut short (a full disk, a file size limit) reports no error of its own; the
        // next one says why.
        for (qint64 done = 0; !failed && done < bytes.size();) {
            const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0) {
                fail(n < 0 ? file.errorString() : QStringLiteral("Nothing more could be written."));
                break;
            }
            done += n;
            written += n;
        }
        // Dropped even after a failure, when the bytes are discarded; otherwise the backlog would
        // stay full and the caller would wait forever.
        writing.backlog -= bytes.size();
        tellOfRoom();
    }

    void keep()
    {
        // After a failure the piece is incomplete, so the rollback point stays at the previous
        // one.
        if (!failed)
            kept = written;
    }

    // Cuts the file back to the last kept size and clears the failure, so that writing can resume.
    // With 33,554,432 bytes kept and 40,000,000 written, the last 6,445,568 go. A file that never
    // opened, or a failed resize, leaves the failure standing.
    Outcome<qint64> truncate()
    {
        if (!file.isOpen())
            return {kept, openError};
        if (written != kept) {
            if (!file.resize(kept))
                return {kept, file.errorString()};
            written = kept;
        }
        std::lock_guard lock(errorMutex);
        failed = false;
        error.clear();
        return {kept, {}};
    }

    void fail(const QString& reason)
    {
        std::lock_guard lock(errorMutex);
        // The first reason stays, since later failures may only follow from it.
        if (!failed) {
            error = reason;
            failed = true;
        }
    }

    QString firstError() const
    {
        std::lock_guard lock(errorMutex);
        return error;
    }

    // The hashing thread's.

    // The bytes the file held when opened go into the digest first, read in the background.
    void hashExisting(const QString& path)
    {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadOnly)) {
            hashError = existing.errorString();
            return;
        }
        QByteArray buffer(blockSize, Qt::Uninitialized);
        while (hashed < initialSize) {
            // Lets the destructor finish without reading the rest of a large file.
            if (hashing.stopping) {
                hashError = QStringLiteral("The download was stopped.");
                return;
            }
            // Stops at the initial size, because the writing thread may already be appending to
            // the same file and those bytes reach the digest through update().
            const qint64 n =
                existing.read(buffer.data(), std::min(initialSize - hashed, blockSize));
            if (n <= 0) {
                hashError = n < 0 ? existing.errorString()
                                  : QStringLiteral("The partial file is shorter than it was.");
                return;
            }
            EVP_DigestUpdate(hash.get(), buffer.constData(), size_t(n));
            hashed += n;
        }
        // Makes the opening size a valid rollback point before any commit.
        snapshot();
    }

    void update(const QByteArray& bytes)
    {
        if (hashError.isEmpty()) {
            EVP_DigestUpdate(hash.get(), bytes.constData(), size_t(bytes.size()));
            hashed += bytes.size();
        }
        hashing.backlog -= bytes.size();
        tellOfRoom();
    }

    // The digest as of a piece's end, for a rollback to come back to.
    void snapshot()
    {
        if (!hashError.isEmpty())
            return;
        HashContext copy = copyOf(hash);
        if (!copy)
            hashError = QStringLiteral("SHA-256 is not available");
        else
            snapshots.insert_or_assign(hashed, std::move(copy));
    }

    // `size` must be a snapshot's key: the initial size or a committed end, as truncate() returns.
    // Hashing goes on when writing fails, so snapshots may exist beyond it: after a rollback to
    // 33,554,432, one at 67,108,864 is erased.
    void restore(qint64 size)
    {
        if (!hashError.isEmpty())
            return;
        const auto found = snapshots.find(size);
        // Copied rather than moved, so that a second rollback to the same size still finds its
        // snapshot.
        HashContext copy = found != snapshots.end() ? copyOf(found->second)
                                                    : HashContext(nullptr, EVP_MD_CTX_free);
        if (!copy) {
            hashError = QStringLiteral("SHA-256 is not available");
            return;
        }
        hash = std::move(copy);
        hashed = size;
        snapshots.erase(snapshots.upper_bound(size), snapshots.end());
    }

    Outcome<QString> finalDigest()
    {
        if (!hashError.isEmpty())
            return {{}, hashError};
        // Finalizing ends a context, so a copy is finished and the running digest stays usable.
        HashContext copy = copyOf(hash);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!copy || EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
            return {{}, QStringLiteral("SHA-256 is not available")};
        return {QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex()),
                {}};
    }

    // Either thread.

    void tellOfRoom()
    {
        // Waits until both lanes are at half the limit or less, so that the caller is not stopped
        // and woken for every buffer. The exchange comes last, so the wish is consumed only when
        // there is room, and only one thread answers it. The signal is emitted on a worker thread.
        if (writing.backlog <= backlogLimit / 2 && hashing.backlog <= backlogLimit / 2 &&
            waiting.exchange(false))
            Q_EMIT owner->roomAvailable();
    }

    ModelFileWriter* owner;
    qint64 initialSize = 0;
    Lane writing;
    Lane hashing;
    std::atomic<bool> waiting = false;

    QFile file;
    QString openError;
    qint64 written = 0; // bytes in the file
    qint64 kept = 0;    // bytes up to the end of the last piece written whole
    mutable std::mutex errorMutex;
    // Atomic so that write() and failed() can test it without the mutex guarding the text.
    std::atomic<bool> failed = false;
    QString error; // under `errorMutex`

    HashContext hash = newSha256();
    qint64 hashed = 0; // bytes in the digest
    // Keyed by the number of bytes hashed at that point.
    std::map<qint64, HashContext> snapshots;
    QString hashError; // the digest cannot be made
};

ModelFileWriter::ModelFileWriter(const QString& path, QObject* parent)
    : QObject(parent), worker_(std::make_shared<Worker>(this))
{
    Worker& w = *worker_;
    w.file.setFileName(path);
    // Append mode keeps what an earlier download left and puts each write at the current end, also
    // after a truncation. Unbuffered writes report their errors at once, so `written` matches the
    // file.
    if (w.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        initialSize_ = w.initialSize = w.written = w.kept = w.file.size();
    } else {
        w.openError = w.error = w.hashError = w.file.errorString();
        w.failed = true;
    }
    if (!w.hash)
        w.hashError = QStringLiteral("SHA-256 is not available");
    else if (w.hashError.isEmpty())
        w.hashing.post(0, [&w, path] { w.hashExisting(path); });
    // Started last: the fields above are set without locks, and hashExisting() is already first in
    // its queue, ahead of any appended bytes.
    w.writing.start();
    w.hashing.start();
}

ModelFileWriter::~ModelFileWriter()
{
    // Both threads are joined here, so no job can use the worker or signal its owner afterwards.
    worker_->hashing.stop();
    worker_->writing.stop();
}

bool ModelFileWriter::hasRoom()
{
    const auto room = [w = worker_.get()] {
        return w->writing.backlog < backlogLimit && w->hashing.backlog < backlogLimit;
    };
    if (room())
        return true;
    // The wish is recorded before the second look, so room made in between is noticed by one side
    // or the other. A true result here may still be followed by roomAvailable().
    worker_->waiting = true;
    // A thread may have made room before it could see the wish.
    return room();
}

void ModelFileWriter::append(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    Worker* w = worker_.get();
    const qint64 size = bytes.size();
    // Both jobs share one buffer through QByteArray's implicit sharing; this copy must come before
    // the move below.
    w->hashing.post(size, [w, bytes] { w->update(bytes); });
    w->writing.post(size, [w, bytes = std::move(bytes)] { w->write(bytes); });
}

void ModelFileWriter::commit()
{
    Worker* w = worker_.get();
    w->writing.post(0, [w] { w->keep(); });
    w->hashing.post(0, [w] { w->snapshot(); });
}

bool ModelFileWriter::failed() const
{
    return worker_->failed;
}

QString ModelFileWriter::errorString() const
{
    return worker_->firstError();
}

QCoro::Task<qint64> ModelFileWriter::rollback()
{
    // Truncation goes first because it decides the size the digest must return to. Both jobs queue
    // behind earlier appends, so no discarded bytes arrive after the rollback.
    Worker* w = worker_.get();
    QFuture<Outcome<qint64>> truncating = w->writing.run<qint64>([w] { return w->truncate(); });
    const Outcome<qint64> truncated = co_await truncating;
    if (!truncated.error.isEmpty())
        throw ModelDownloader::TransferError(truncated.error);
    const qint64 size = truncated.value;
    QFuture<Outcome<bool>> restoring = w->hashing.run<bool>([w, size] {
        w->restore(size);
        return Outcome<bool>{};
    });
    co_await restoring;
    co_return size;
}

QCoro::Task<QString> ModelFileWriter::settle()
{
    Worker* w = worker_.get();
    // An empty job completes once all earlier writes have run; hashing may still be behind.
    QFuture<Outcome<bool>> future = w->writing.run<bool>([] { return Outcome<bool>{}; });
    co_await future;
    co_return errorString();
}

QCoro::Task<QString> ModelFileWriter::digest()
{
    Worker* w = worker_.get();
    QFuture<Outcome<bool>> writing = w->writing.run<bool>([] { return Outcome<bool>{}; });
    co_await writing;
    // Checked after the writes have drained, since the digest also covers bytes that failed to
    // reach the file.
    if (failed())
        throw ModelDownloader::TransferError(errorString());
    QFuture<Outcome<QString>> hashing = w->hashing.run<QString>([w] { return w->finalDigest(); });
    const Outcome<QString> outcome = co_await hashing;
    if (!outcome.error.isEmpty())
        throw ModelDownloader::TransferError(outcome.error);
    co_return outcome.value;
}

} // namespace quillmere
