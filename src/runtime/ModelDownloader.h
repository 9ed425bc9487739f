#pragma once

#include "platform/UserFacingError.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace quillmere {

class ModelFileWriter;
class PieceFetcher;

// Keeps the models directory in line with the remote models manifest: an hourly background run
// that installs every file this machine needs, and the download of the required files for
// first-run setup. Each file arrives in ranged, resumable pieces and is verified by SHA-256; the
// reply is read on a thread of its own and its bytes are written and hashed on two more as they
// arrive, so this object's thread hears only of whole pieces.
class ModelDownloader final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::ModelDownloader::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool callLive READ isCallLive WRITE setCallLive NOTIFY callLiveChanged)
public:
    struct Entry
    {
        QString file;
        QString url;
        qint64 bytes = 0;
        QString sha256;
        std::optional<int> minMemoryGiB;
        std::optional<int> maxMemoryGiB;
        std::optional<bool> required;
        std::optional<QString> when;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct State
    {
        enum class Kind { downloading, pausedForCall, failed, idle, finished };
        Kind kind = Kind::idle;
        QString file;    // downloading, pausedForCall
        qint64 done = 0; // downloading, pausedForCall
        qint64 total = 0;
        QString message; // failed
        friend bool operator==(const State&, const State&) = default;

        static State downloading(QString file, qint64 done, qint64 total);
        static State pausedForCall(QString file, qint64 done, qint64 total);
        static State failed(QString message);
        static State finished();
    };

    // A failure of first-run downloading, worded for the user.
    class SetupFailure : public UserFacingError
    {
    public:
        using UserFacingError::UserFacingError;
    };

    // The failures particular to a ranged download; their descriptions go inside longer
    // messages.
    class DownloadError : public UserFacingError
    {
    public:
        enum class Kind { badManifest, noRangeSupport, shortChunk, checksumMismatch };
        explicit DownloadError(Kind kind);
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    // A transport failure or a file error, with the platform's description.
    class TransferError : public UserFacingError
    {
    public:
        using UserFacingError::UserFacingError;
    };

    // The downloader went away (or its run was cancelled) while waiting.
    class Cancelled : public std::exception
    {
    public:
        const char* what() const noexcept override { return "The model download was cancelled."; }
    };

    struct Delays
    {
        std::chrono::milliseconds betweenRuns{3'600'000};
        std::chrono::milliseconds callCheck{10'000};
        std::chrono::milliseconds retryStep{15'000}; // waits of 1, 2, 3 and 4 steps
        // Without data for this long, a request gives up (a hung server never stalls a run).
        std::chrono::milliseconds transferTimeout{60'000};
    };

    static constexpr qint64 pieceSize = 33'554'432;
    static constexpr qint64 diskMargin = 2'147'483'648;

    ModelDownloader(QString modelsDir, quint64 physicalMemory, QObject* parent = nullptr);
    ~ModelDownloader() override;

    const State& state() const { return state_; }
    const QString& modelsDir() const { return modelsDir_; }
    quint64 physicalMemory() const { return physicalMemory_; }

    // Whether a call is being recorded; set by the application model. Asked before every
    // piece: while true, downloads pause.
    bool isCallLive() const { return callLive_; }
    void setCallLive(bool live);

    // Starts the background run once: it checks the manifest every hour until everything
    // needed is installed.
    void start();
    // One background run; true when nothing is left to do.
    QCoro::Task<bool> runOnce();
    // Downloads the required files for first-run setup, telling of its progress through
    // requiredProgress(); throws SetupFailure.
    QCoro::Task<void> downloadRequired();

    static QList<Entry> needed(const QList<Entry>& entries, const QString& modelsDir,
                               quint64 physicalMemory, bool requiredOnly, bool multilingual);
    // The entries of a manifest; nullopt when it is unreadable.
    static std::optional<QList<Entry>> parseManifest(const QByteArray& json);
    // "QUILLMERE_MODELS_MANIFEST_URL" or the built-in location, read once per process.
    static QUrl manifestURL();
    // Lower-case hex SHA-256 of a file, read in blocks of ModelFileWriter::blockSize; throws
    // TransferError.
    static QString sha256Hex(const QString& path);

    // Tests shorten the waits, steer the manifest location and the free-space figure.
    void setDelays(const Delays& delays) { delays_ = delays; }
    void setManifestUrl(const QUrl& url) { manifestUrl_ = url; }
    // Free bytes on the volume of a folder; nullopt when unknown (the check is then skipped).
    using FreeSpace = std::function<std::optional<qint64>(const QString& folder)>;
    void setFreeSpace(FreeSpace freeSpace) { freeSpace_ = std::move(freeSpace); }

Q_SIGNALS:
    void stateChanged();
    void callLiveChanged();
    // The file name of each file a background run installs.
    void installed(const QString& file);
    // Bytes done over all required files that were missing when downloadRequired() began.
    void requiredProgress(const QString& file, qint64 done, qint64 total);

private:
    struct ManifestReply;

    QCoro::Task<ManifestReply> fetchManifest();
    QCoro::Task<void> download(const Entry& entry);
    QCoro::Task<void> fetchPiece(PieceFetcher& fetcher, const QUrl& url, qint64 offset, qint64 end,
                                 ModelFileWriter& writer);
    QCoro::Task<void> pause(std::chrono::milliseconds delay);
    void setState(const State& state);
    qint64 remainingBytes(const QList<Entry>& entries) const;
    QString filePath(const QString& file) const;

    State state_;
    QString modelsDir_;
    quint64 physicalMemory_;
    bool started_ = false;
    Delays delays_;
    std::optional<QUrl> manifestUrl_;
    bool callLive_ = false;
    FreeSpace freeSpace_;
    // While downloadRequired() runs: the bytes of the files it finished, and their sum.
    std::optional<std::pair<qint64, qint64>> requiredBytes_;
    // Made for the first piece and kept: one thread reading every file leaves the allocator one
    // set of blocks to reuse, where a thread per file would leave a set behind each time. Goes
    // before the downloads it serves, aborting a piece in flight.
    std::unique_ptr<PieceFetcher> fetcher_;
};

} // namespace quillmere
