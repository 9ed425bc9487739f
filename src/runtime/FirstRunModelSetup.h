#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace quillmere {

class ModelDownloader;

// Makes sure the model files the app cannot work without are in the models directory before
// the main window lets the user in: copied from a "models" folder next to the application or,
// once the user agrees, downloaded from the models manifest.
class FirstRunModelSetup final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::FirstRunModelSetup::State state READ state NOTIFY stateChanged)
public:
    struct State
    {
        enum class Kind {
            copying,
            downloading,
            downloadPaused,
            failed,
            checking,
            waitingForAgreement,
            ready
        };
        Kind kind = Kind::checking;
        QString fileName; // copying, downloading
        qint64 index = 0; // copying: from 1; downloading: bytes done
        qint64 total = 0; // copying: items; downloading: bytes
        QString message;  // downloadPaused, failed
        friend bool operator==(const State&, const State&) = default;

        static State copying(QString fileName, qint64 index, qint64 total);
        static State downloading(QString fileName, qint64 done, qint64 total);
        static State downloadPaused(QString message);
        static State failed(QString message);
        static State of(Kind kind);
    };

    // The models directory of the app: <Application Support>/Quillmere/models.
    explicit FirstRunModelSetup(QObject* parent = nullptr);
    explicit FirstRunModelSetup(QString modelsDir, QObject* parent = nullptr);
    ~FirstRunModelSetup() override;

    const State& state() const { return state_; }
    const QString& modelsDir() const { return modelsDir_; }
    bool downloadRequested() const { return downloadRequested_; }
    bool isDownloading() const { return downloadRunning_; }

    void run();
    void startDownload();

    // Tests steer where the sibling "models" folder is looked for (default: the application's
    // folder and its parent), the wait between download attempts (30 s) and the memory figure;
    // they configure the downloader this setup creates from downloaderCreated().
    void setApplicationDir(const QString& dir) { applicationDir_ = dir; }
    void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }
    void setPhysicalMemory(quint64 bytes) { physicalMemory_ = bytes; }

Q_SIGNALS:
    void stateChanged();
    // The download's own downloader, before its first request; it lives until this setup ends.
    void downloaderCreated(quillmere::ModelDownloader* downloader);

private:
    void setState(const State& state);
    bool missingModels() const;
    QString findSiblingModelsFolder() const;
    void removeRetiredModels();
    void removeInterruptedCopies();
    void copySiblingModels(const QString& folder);

    State state_;
    QString modelsDir_;
    bool downloadRequested_ = false;
    bool downloadRunning_ = false;
    QString applicationDir_;
    std::chrono::milliseconds retryDelay_{30'000};
    quint64 physicalMemory_;
    std::unique_ptr<ModelDownloader> downloader_;
};

} // namespace quillmere
