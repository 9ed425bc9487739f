/*
 * Fetches the models manifest, works out which listed files this machine lacks and downloads them
 * one after another. start() repeats runOnce() in the background until nothing is missing, while
 * downloadRequired() makes one pass over the required files and throws a message for the user.
 * Both use download(), which fetches ranged pieces into a .partial file, resumes from what that
 * holds, and gives it its final name once the hash matches. The coroutines hold the object through
 * a QPointer and throw Cancelled when they resume and find it gone.
 */
#include "runtime/ModelDownloader.h"

#include "platform/FreeSpace.h"
#include "platform/HttpClient.h"
#include "records/CallLanguages.h"
#include "runtime/ModelFileWriter.h"
#include "runtime/PieceFetcher.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <openssl/evp.h>

#include <cmath>
#include <memory>

// The manifest's built-in location; a setting of the build.
#ifndef QUILLMERE_MODELS_MANIFEST_DEFAULT_URL
#define QUILLMERE_MODELS_MANIFEST_DEFAULT_URL "https://models.quillmere.app/manifest.json"
#endif

namespace quillmere {

namespace {

// Memory limits in the manifest count in binary units of 1073741824 bytes; gigabytes() shows
// decimal ones.
constexpr qint64 GiB = qint64(1) << 30;

// The texts end up in brackets in a longer message, such as: Model download paused (incomplete
// piece). It will retry automatically.
QString downloadErrorText(ModelDownloader::DownloadError::Kind kind)
{
    switch (kind) {
    case ModelDownloader::DownloadError::Kind::badManifest:
        return QStringLiteral("bad model list");
    case ModelDownloader::DownloadError::Kind::noRangeSupport:
        return QStringLiteral("server didn't return the requested piece");
    case ModelDownloader::DownloadError::Kind::shortChunk:
        return QStringLiteral("incomplete piece");
    case ModelDownloader::DownloadError::Kind::checksumMismatch:
        return QStringLiteral("downloaded file didn't verify");
    }
    return {};
}

// A manifest names files inside the models directory: one plain name, never a path that could
// reach outside it. A leading ':' would make Qt take the joined path for a resource path.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.startsWith(QLatin1Char(':')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Accepts whole numbers: 5.0 passes, while 5.5, a string or an infinity does not. The bounds lie
// just inside the qint64 range of about 9.22e18, because casting a double outside that range is
// undefined.
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2e18 ||
        number > 9.2e18)
        return std::nullopt;
    return qint64(number);
}

// Reads one manifest entry, or gives nothing if a needed member is missing or of the wrong type.
// The url is taken as text here and checked in download().
std::optional<ModelDownloader::Entry> entryFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ModelDownloader::Entry entry;
    const QJsonValue file = object.value(QLatin1String("file"));
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue sha = object.value(QLatin1String("sha256"));
    const auto bytes = integer(object.value(QLatin1String("bytes")));
    if (!file.isString() || !url.isString() || !sha.isString() || !bytes)
        return std::nullopt;
    entry.file = file.toString();
    entry.url = url.toString();
    entry.sha256 = sha.toString();
    entry.bytes = *bytes;
    if (!isPlainFileName(entry.file))
        return std::nullopt;

    // Optional members: absent or null is no value; any other wrong type rejects the manifest.
    const auto optional = [&](const char* key) -> std::optional<QJsonValue> {
        QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return v;
    };
    for (auto [key, field] : {std::pair{"min_memory_gib", &entry.minMemoryGiB},
                              std::pair{"max_memory_gib", &entry.maxMemoryGiB}}) {
        if (const auto v = optional(key)) {
            // The fields are int, so a whole number beyond that range is refused rather than cut
            // down.
            const auto number = integer(*v);
            if (!number || *number < INT_MIN || *number > INT_MAX)
                return std::nullopt;
            *field = int(*number);
        }
    }
    if (const auto v = optional("required")) {
        if (!v->isBool())
            return std::nullopt;
        entry.required = v->toBool();
    }
    if (const auto v = optional("when")) {
        if (!v->isString())
            return std::nullopt;
        entry.when = v->toString();
    }
    return entry;
}

// Compares the whole list: en alone is not multilingual, en with de is, and so is an empty list.
bool multilingualCalls()
{
    return CallLanguages::selected() != QStringList{QStringLiteral("en")};
}

// Decimal gigabytes: 5368709120 bytes read as 5.4 GB.
QString gigabytes(qint64 bytes)
{
    return QString::asprintf("%.1f GB", double(bytes) / 1e9);
}

} // namespace

// notHttp is a reply without an HTTP status, as from a file location. downloadRequired() reads the
// list from it, while runOnce() accepts HTTP 200 alone.
struct ModelDownloader::ManifestReply
{
    enum class Kind { transportError, notHttp, http } kind = Kind::transportError;
    int status = 0;
    QByteArray body;
};

ModelDownloader::State ModelDownloader::State::downloading(QString file, qint64 done, qint64 total)
{
    return {Kind::downloading, std::move(file), done, total, {}};
}

ModelDownloader::State ModelDownloader::State::pausedForCall(QString file, qint64 done,
                                                             qint64 total)
{
    return {Kind::pausedForCall, std::move(file), done, total, {}};
}

ModelDownloader::State ModelDownloader::State::failed(QString message)
{
    return {Kind::failed, {}, 0, 0, std::move(message)};
}

ModelDownloader::State ModelDownloader::State::finished()
{
    return {Kind::finished, {}, 0, 0, {}};
}

ModelDownloader::DownloadError::DownloadError(Kind kind)
    : UserFacingError(downloadErrorText(kind)), kind_(kind)
{}

ModelDownloader::ModelDownloader(QString modelsDir, quint64 physicalMemory, QObject* parent)
    : QObject(parent), modelsDir_(std::move(modelsDir)), physicalMemory_(physicalMemory),
      freeSpace_(volumeFreeSpace)
{}

void ModelDownloader::setCallLive(bool live)
{
    // download() reads the flag before it asks for a piece and while it waits, so clearing it
    // resumes the download at the next check.
    if (callLive_ == live)
        return;
    callLive_ = live;
    Q_EMIT callLiveChanged();
}

ModelDownloader::~ModelDownloader() = default;

QUrl ModelDownloader::manifestURL()
{
    // The environment is read at the first call and the result kept for the life of the process.
    static const QUrl url = [] {
        const QString value = qEnvironmentVariableIsSet("QUILLMERE_MODELS_MANIFEST_URL")
                                  ? qEnvironmentVariable("QUILLMERE_MODELS_MANIFEST_URL")
                                  : QStringLiteral(QUILLMERE_MODELS_MANIFEST_DEFAULT_URL);
        return QUrl(value, QUrl::StrictMode);
    }();
    return url;
}

void ModelDownloader::start()
{
    // One loop per object: started_ is not cleared here, so a call after the loop has finished
    // does nothing either.
    if (started_)
        return;
    started_ = true;
    [](QPointer<ModelDownloader> self) -> QCoro::Task<void> {
        while (self) {
            try {
                // Awaited outside the condition: g++ 12 destroys a condition's temporaries
                // when the coroutine suspends.
                auto running = self->runOnce();
                const bool finished = co_await std::move(running);
                if (finished)
                    co_return;
                if (!self)
                    co_return;
                // The manifest or a file failed, or space was short; the next run starts again
                // with a fresh manifest.
                co_await self->pause(self->delays_.betweenRuns);
            } catch (const Cancelled&) {
                co_return;
            }
        }
    }(QPointer<ModelDownloader>(this));
}

QCoro::Task<ModelDownloader::ManifestReply> ModelDownloader::fetchManifest()
{
    // A URL set on this object goes ahead of the environment's and the built-in one.
    const QUrl url = manifestUrl_.value_or(manifestURL());
    QPointer<ModelDownloader> self(this);
    ManifestReply result;
    if (!url.isValid() || url.isRelative())
        co_return result; // counts as a transport failure: nothing can be fetched
    QNetworkRequest manifestRequest(url);
    manifestRequest.setTransferTimeout(int(delays_.transferTimeout.count()));
    // The coroutine may be resumed from the reply's own finished signal, where deleting it at once
    // is not allowed; deleteLater() waits for the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        HttpClient::shared().get(manifestRequest), [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    if (!self)
        throw Cancelled();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        // An HTTP error status is an answer, not a transport failure.
        result.kind = ManifestReply::Kind::http;
        result.status = status.toInt();
        result.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::NoError) {
        result.kind = ManifestReply::Kind::notHttp;
        result.body = reply->readAll();
    }
    co_return result;
}

std::optional<QList<ModelDownloader::Entry>> ModelDownloader::parseManifest(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    if (!top.contains(QLatin1String("models")))
        return std::nullopt;
    QList<Entry> models;
    // Every top-level member must be a list of valid entries, though only "models" is used.
    for (auto member = top.begin(); member != top.end(); ++member) {
        if (!member.value().isArray())
            return std::nullopt;
        QList<Entry> entries;
        for (const QJsonValue& value : member.value().toArray()) {
            const auto entry = entryFromJson(value);
            // One bad entry voids the whole manifest, so no run works from half a list.
            if (!entry)
                return std::nullopt;
            entries << *entry;
        }
        if (member.key() == QLatin1String("models"))
            models = entries;
    }
    return models;
}

QList<ModelDownloader::Entry> ModelDownloader::needed(const QList<Entry>& entries,
                                                      const QString& modelsDir,
                                                      quint64 physicalMemory, bool requiredOnly,
                                                      bool multilingual)
{
    QList<Entry> result;
    const QDir dir(modelsDir);
    for (const Entry& entry : entries) {
        const double memory = double(physicalMemory);
        // The lower limit is inclusive and the upper one exclusive: a machine of exactly 16 GiB
        // takes an entry with min_memory_gib 16 and not one with max_memory_gib 16, so two such
        // entries neither overlap nor leave a gap.
        if (memory < double(entry.minMemoryGiB.value_or(0)) * double(GiB))
            continue;
        if (entry.maxMemoryGiB && !(memory < double(*entry.maxMemoryGiB) * double(GiB)))
            continue;
        // An entry that doesn't say counts as not required.
        if (requiredOnly && !entry.required.value_or(false))
            continue;
        // Another value of this member sets no condition.
        if (entry.when == QStringLiteral("multilingual") && !multilingual)
            continue;
        // Existence is enough, as download() gives a file its final name after the hash has
        // matched.
        if (QFileInfo::exists(dir.filePath(entry.file)))
            continue;
        result << entry;
    }
    return result;
}

qint64 ModelDownloader::remainingBytes(const QList<Entry>& entries) const
{
    qint64 remaining = 0;
    for (const Entry& entry : entries) {
        const QFileInfo partial(filePath(entry.file) + QStringLiteral(".partial"));
        // A resumed file needs the rest of its bytes: 1000 in the manifest with 300 in the
        // .partial file adds 700.
        remaining += entry.bytes - (partial.isFile() ? partial.size() : 0);
    }
    return remaining;
}

QString ModelDownloader::filePath(const QString& file) const
{
    return QDir(modelsDir_).filePath(file);
}

QCoro::Task<bool> ModelDownloader::runOnce()
{
    QPointer<ModelDownloader> self(this);
    const ManifestReply reply = co_await fetchManifest();
    // The state stays as it was, so an unreachable manifest is not shown as a failure; start()
    // tries again later.
    if (reply.kind != ManifestReply::Kind::http || reply.status != 200)
        co_return false;
    const auto entries = parseManifest(reply.body);
    if (!entries)
        co_return false;

    const QList<Entry> missing =
        needed(*entries, modelsDir_, physicalMemory_, false, multilingualCalls());
    if (missing.isEmpty()) {
        setState(State::finished());
        co_return true;
    }
    const qint64 needs = remainingBytes(missing) + diskMargin;
    // An unknown amount of free space doesn't stop the download.
    if (const auto free = freeSpace_(modelsDir_); free && *free < needs) {
        setState(State::failed(
            QStringLiteral("Not enough disk space to download Quillmere's model update (needs ") +
            gigabytes(needs) + QStringLiteral(" free).")));
        co_return false;
    }
    for (const Entry& entry : missing) {
        try {
            co_await download(entry);
        } catch (const Cancelled&) {
            // Cancelled means the object is gone, so it must not turn into a failed state.
            throw;
        } catch (const std::exception& error) {
            if (!self)
                throw Cancelled();
            setState(State::failed(QStringLiteral("Model download paused (") +
                                   QString::fromUtf8(error.what()) +
                                   QStringLiteral("). It will retry automatically.")));
            co_return false;
        }
        if (!self)
            throw Cancelled();
        Q_EMIT installed(entry.file);
        // A slot connected to installed() may have deleted this object.
        if (!self)
            throw Cancelled();
    }
    setState(State::finished());
    co_return true;
}

QCoro::Task<void> ModelDownloader::downloadRequired()
{
    QPointer<ModelDownloader> self(this);
    const ManifestReply reply = co_await fetchManifest();
    const QString unreachable =
        QStringLiteral("Couldn't reach Quillmere's download server. Check your internet "
                       "connection; Quillmere will keep trying.");
    // Used when the server did answer, so the text does not send the user to check the connection.
    const auto noList = [](const QString& why) {
        return SetupFailure(QStringLiteral("Quillmere's download server didn't provide the list of "
                                           "AI models (") +
                            why +
                            QStringLiteral("). This isn't your connection; Quillmere will keep "
                                           "trying. If it continues, use Send feedback in the "
                                           "Help menu."));
    };
    if (reply.kind == ManifestReply::Kind::transportError)
        throw SetupFailure(unreachable);
    if (reply.kind == ManifestReply::Kind::http && reply.status != 200)
        throw noList(QStringLiteral("error %1").arg(reply.status));
    const auto entries = parseManifest(reply.body);
    if (!entries)
        throw noList(QStringLiteral("unreadable list"));

    const QList<Entry> missing =
        needed(*entries, modelsDir_, physicalMemory_, true, multilingualCalls());
    // Full sizes, including bytes already in .partial files, because download() counts its
    // progress from the start of the file.
    qint64 grandTotal = 0;
    for (const Entry& entry : missing)
        grandTotal += entry.bytes;
    const qint64 needs = remainingBytes(missing) + diskMargin;
    if (const auto free = freeSpace_(modelsDir_); free && *free < needs)
        throw SetupFailure(QStringLiteral("Quillmere needs ") + gigabytes(needs) +
                           QStringLiteral(" of free disk space to download its AI models. Free up "
                                          "some space; Quillmere will keep trying."));

    qint64 completed = 0;
    for (const Entry& entry : missing) {
        // Lets setState() report progress over the whole set. With files of 100 and 50 bytes, 20
        // bytes into the second one gives 120 of 150.
        requiredBytes_ = std::pair{completed, grandTotal};
        try {
            co_await download(entry);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            // Cleared so that a later background run doesn't report its bytes as required ones.
            if (self)
                requiredBytes_.reset();
            throw SetupFailure(QStringLiteral("The download paused (") +
                               QString::fromUtf8(error.what()) +
                               QStringLiteral("). Quillmere will keep trying."));
        }
        if (!self)
            throw Cancelled();
        requiredBytes_.reset();
        completed += entry.bytes;
        Q_EMIT requiredProgress(entry.file, completed, grandTotal);
        if (!self)
            throw Cancelled();
    }
    // The default state and not finished, because optional models may still be missing.
    setState(State{});
}

// A transfer failure leaves the .partial file in place, so that the next run resumes it; a hash
// mismatch deletes it.
QCoro::Task<void> ModelDownloader::download(const Entry& entry)
{
    QPointer<ModelDownloader> self(this);
    const QUrl url(entry.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw DownloadError(DownloadError::Kind::badManifest);
    const qint64 total = entry.bytes;
    const QString target = filePath(entry.file);
    const QString partialPath = target + QStringLiteral(".partial");

    {
        QFileInfo partial(partialPath);
        // Longer than the manifest's size, it can't be a prefix of this model, so the download
        // starts over.
        if (partial.exists() && partial.size() > total)
            QFile::remove(partialPath);
        if (!QFileInfo::exists(partialPath)) {
            QFile create(partialPath);
            if (!create.open(QIODevice::WriteOnly))
                throw TransferError(create.errorString());
        }
    }
    qint64 offset = QFileInfo(partialPath).size();
    // Opened when the first piece is due, so that hashing what the file holds waits out a call
    // as well.
    std::unique_ptr<ModelFileWriter> writer;
    int attempt = 0;
    for (;;) {
        // Kept for use after the handlers, as co_await isn't allowed inside a catch block.
        std::exception_ptr failure;
        // A .partial file that is already full comes here at once, has no writer and goes straight
        // to the hash.
        if (offset >= total) {
            // Every piece arrived; a write that failed after its piece makes that piece fail.
            QString writeError;
            if (writer) {
                auto settling = writer->settle();
                writeError = co_await std::move(settling);
                if (!self)
                    throw Cancelled();
            }
            if (writeError.isEmpty())
                break;
            failure = std::make_exception_ptr(TransferError(writeError));
        } else {
            // Checked between pieces, so this loop doesn't hold back a piece already under way.
            // pause() throws if the object goes, which keeps the next read of callLive_ valid.
            while (callLive_) {
                setState(State::pausedForCall(entry.file, offset, total));
                co_await pause(delays_.callCheck);
            }
            setState(State::downloading(entry.file, offset, total));
            if (!writer) {
                writer = std::make_unique<ModelFileWriter>(partialPath);
                offset = writer->initialSize();
                if (offset >= total)
                    continue;
            }
            if (!fetcher_)
                fetcher_ = std::make_unique<PieceFetcher>();
            // The last piece is shorter unless the size is a multiple of pieceSize.
            const qint64 end = std::min(total, offset + pieceSize);
            try {
                auto fetching = fetchPiece(*fetcher_, url, offset, end, *writer);
                co_await std::move(fetching);
                if (!self)
                    throw Cancelled();
                // Reached once fetchPiece() has accepted the piece's length. Success also clears
                // the count of failures, so the limit below is on failures in a row.
                writer->commit();
                offset = end;
                attempt = 0;
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception&) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            // Keep the file a clean prefix of the model: drop whatever of the piece was written.
            bool reopen = false;
            try {
                // The rollback gives the offset to go on from, and the next request's range starts
                // there.
                auto rollingBack = writer->rollback();
                offset = co_await std::move(rollingBack);
            } catch (const std::exception&) {
                reopen = true;
            }
            if (!self)
                throw Cancelled();
            if (reopen) {
                // The next try reads the file afresh.
                writer.reset();
                offset = QFileInfo(partialPath).size();
            }
            // The waits grow by one step: 1, 2, 3 and 4 times retryStep. The fifth failure in a
            // row is thrown, and the callers' own retry takes over.
            if (attempt == 4)
                std::rethrow_exception(failure);
            co_await pause(delays_.retryStep * (attempt + 1));
            ++attempt;
        }
    }

    setState(State::downloading(entry.file, total, total));
    // Still null if the .partial file was already full at the start.
    if (!writer)
        writer = std::make_unique<ModelFileWriter>(partialPath);
    auto hashing = writer->digest();
    const QString hash = co_await std::move(hashing);
    // The writer is let go before its file is deleted or renamed.
    writer.reset();
    if (!self)
        throw Cancelled();
    // The manifest may write the hash in capitals or small letters.
    if (hash.compare(entry.sha256, Qt::CaseInsensitive) != 0) {
        // Without this the next run would find a full-size file, skip the transfer and fail on the
        // same hash again.
        QFile::remove(partialPath);
        throw DownloadError(DownloadError::Kind::checksumMismatch);
    }
    QFile partial(partialPath);
    // QFile::rename() doesn't overwrite, so a target that has appeared meanwhile ends in a
    // TransferError.
    if (!partial.rename(target))
        throw TransferError(partial.errorString());
}

QCoro::Task<void> ModelDownloader::fetchPiece(PieceFetcher& fetcher, const QUrl& url, qint64 offset,
                                              qint64 end, ModelFileWriter& writer)
{
    QPointer<ModelDownloader> self(this);
    // A write that failed after an earlier piece shows up here, before more data is asked for.
    if (writer.failed())
        throw TransferError(writer.errorString());
    QNetworkRequest request(url);
    // Both ends of an HTTP range are inclusive: offset 0 and end 100 ask for bytes=0-99.
    request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(offset) + '-' +
                                      QByteArray::number(end - 1));
    // Qt would otherwise ask for gzip and inflate it, and the length check would see the
    // inflated size.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(int(delays_.transferTimeout.count()));
    const qint64 expected = end - offset;
    QFuture<PieceFetcher::Outcome> fetching = fetcher.fetch(request, expected, writer);
    const PieceFetcher::Outcome piece = co_await fetching;
    if (!self)
        throw Cancelled();
    if (piece.notRanged)
        throw DownloadError(DownloadError::Kind::noRangeSupport);
    if (piece.writeFailed)
        throw TransferError(writer.errorString());
    // An overlong piece skips this block, so it ends as shortChunk below whatever error the reply
    // carries.
    if (!piece.overlong && piece.error != QNetworkReply::NoError) {
        if (!piece.status)
            throw TransferError(piece.errorString); // e.g. a file location
        // An HTTP error such as 404 also lands here and is reported as a piece not returned, not
        // with Qt's text.
        if (*piece.status != 206)
            throw DownloadError(DownloadError::Kind::noRangeSupport);
        throw TransferError(piece.errorString);
    }
    if (!piece.status)
        throw DownloadError(DownloadError::Kind::noRangeSupport);
    // Committing a piece of the wrong length would put the bytes that follow at the wrong place in
    // the file.
    if (piece.overlong || piece.received != expected)
        throw DownloadError(DownloadError::Kind::shortChunk);
}

// The sleep isn't cut short when the object is destroyed; the coroutine notices once the delay is
// over and ends through Cancelled.
QCoro::Task<void> ModelDownloader::pause(std::chrono::milliseconds delay)
{
    QPointer<ModelDownloader> self(this);
    co_await QCoro::sleepFor(delay);
    if (!self)
        throw Cancelled();
}

void ModelDownloader::setState(const State& state)
{
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged();
    // requiredBytes_ is set by downloadRequired() around each file, so a background run on its own
    // sends no requiredProgress().
    if (requiredBytes_ && state_.kind == State::Kind::downloading)
        Q_EMIT requiredProgress(state_.file, requiredBytes_->first + state_.done,
                                requiredBytes_->second);
}

// Hashes a file block by block, so memory use doesn't grow with the model's size, and returns 64
// lower-case hex digits. An empty file gives the hash of no input.
QString ModelDownloader::sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(file.errorString());
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw TransferError(QStringLiteral("SHA-256 is not available"));
    QByteArray buffer(ModelFileWriter::blockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // read() returns -1 on an error and 0 at the end; taking an error for the end would give
        // the hash of a cut-off file.
        if (n < 0)
            throw TransferError(file.errorString());
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace quillmere
