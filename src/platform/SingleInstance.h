#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quillmere {

// One Quillmere per user. A start touches what is the user's rather than its data folder's (the
// temporary transcription files, the audio-test files, the model-server ports), so the first
// start holds a lock in the user's runtime folder for as long as it runs, which the kernel drops
// with the process however it ends, and listens on a local socket beside it; a later start, over
// whatever data folder, finds the lock taken, asks the holder over that socket to come forward,
// learns which data folder it uses and ends, having touched nothing.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    ~SingleInstance() override;

    // Takes the user's lock and starts listening, telling later starts that this run uses
    // `dataFolder`; null when another process holds the lock. Where the lock cannot be taken at
    // all (a file system without locks), the running copy's socket is asked first: null when
    // one answers (it was asked to come forward), otherwise the start goes on unguarded.
    static std::unique_ptr<SingleInstance> claim(const QString& dataFolder);

    // Asks the running copy to bring its window forward, passing on this start's activation
    // token (XDG_ACTIVATION_TOKEN). Once it answered, the data folder it said it uses; nothing
    // when it did not answer. The holder may still be starting up, so an absent socket is
    // tried again until `timeout` has passed. `dataFolder` is this start's, which only matters
    // where the user has no runtime folder.
    static std::optional<QString> activateRunning(const QString& dataFolder,
                                                  std::chrono::milliseconds timeout);

    // A start: `holder` is set when this process is now the one to run; otherwise `answered`
    // tells whether the running copy was asked to come forward and answered within `timeout`,
    // and `runningDataFolder` the data folder it said it uses. A holder that ends meanwhile
    // leaves its place to this start.
    struct Start
    {
        std::unique_ptr<SingleInstance> holder;
        bool answered = false;
        QString runningDataFolder;
    };
    static Start claimOrActivate(const QString& dataFolder, std::chrono::milliseconds timeout);

    // The lock file and the local socket the holder listens on: in the user's runtime folder,
    // whatever the data folder; in the data folder itself only where the user has no runtime
    // folder that is theirs alone.
    static QString lockPath(const QString& dataFolder);
    static QString serverName(const QString& dataFolder);

    // True when this process holds the lock (false when it could not be taken).
    bool holdsLock() const { return lockFd_ >= 0; }

Q_SIGNALS:
    // Another start asked for the window; `activationToken` is its token, or empty.
    void activationRequested(const QString& activationToken);

private:
    SingleInstance(int lockFd, const QString& dataFolder, const QString& serverName);
    static Start attempt(const QString& dataFolder, const QString& lock, const QString& server,
                         std::chrono::milliseconds askLimit);
    void answer(QLocalSocket* socket);

    int lockFd_ = -1;
    QByteArray answerLine_;
    QLocalServer* server_ = nullptr;
};

} // namespace quillmere
