#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace quillmere {

// One Quillmere per data folder and per user. The data is its folder's, and a start touches what
// is the user's too (the temporary transcription files, the audio-test files, the model-server
// ports), so the first start holds two locks for as long as it runs, which the kernel drops with
// the process however it ends: one in its data folder and one in the user's own place, derived
// from the user id rather than the environment. It listens on a local socket beside each; a later
// start that finds either lock taken, whatever its environment and data folder, asks the holder
// over that place's socket to come forward, learns which data folder it uses and ends, having
// touched nothing.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    ~SingleInstance() override;

    // Takes the data folder's lock and the user's and starts listening, telling later starts that
    // this run uses `dataFolder`; null when another process holds either. Where a lock cannot be
    // taken at all (a file system without locks), the socket beside it is asked first: null when
    // a running copy answers (it was asked to come forward) or listens there without answering,
    // otherwise the start goes on without that guard.
    static std::unique_ptr<SingleInstance> claim(const QString& dataFolder);

    // Asks the running copy to bring its window forward, passing on this start's activation
    // token (XDG_ACTIVATION_TOKEN). Once it answered, the data folder it said it uses; nothing
    // when it did not answer. The holder may still be starting up, so an absent socket is
    // tried again until `timeout` has passed. The copy asked is the one over `dataFolder`, or
    // else the user's.
    static std::optional<QString> activateRunning(const QString& dataFolder,
                                                  std::chrono::milliseconds timeout);

    // A start: `holder` is set when this process is now the one to run; otherwise `answered`
    // tells whether the running copy was asked to come forward and answered within `timeout`,
    // and `runningDataFolder` the data folder it said it uses. The copy is asked over the socket
    // of the place whose lock is taken, then over the other place's. A holder that ends
    // meanwhile leaves its place to this start.
    struct Start
    {
        std::unique_ptr<SingleInstance> holder;
        bool answered = false;
        QString runningDataFolder;
    };
    static Start claimOrActivate(const QString& dataFolder, std::chrono::milliseconds timeout);

    // The user's own place: `/run/user/<uid>` where that is a real folder of the user's that
    // nobody else may enter (QUILLMERE_RUNTIME_DIR names another in its stead, for tests that run
    // beside a real copy), otherwise "quillmere-<uid>" in the temporary folder, made so. Empty
    // when neither can be trusted, and the data folder's lock guards alone.
    static QString userPlace();

    // The lock file in a place (the data folder or the user's), and the local socket its holder
    // listens on. A socket path too long for a local socket is reached through its folder.
    static QString lockPath(const QString& place);
    static QString serverName(const QString& place);

    // True when this process holds every lock (false when one could not be taken).
    bool holdsLock() const { return holdsLocks_; }

Q_SIGNALS:
    // Another start asked for the window; `activationToken` is its token, or empty.
    void activationRequested(const QString& activationToken);

private:
    class SocketName;
    struct Attempt;
    SingleInstance(std::vector<int> lockFds, bool holdsLocks, const QString& dataFolder,
                   const QStringList& places);
    static Attempt attempt(const QString& dataFolder, std::chrono::milliseconds askLimit);
    void listenIn(const QString& place);
    void answer(QLocalSocket* socket);

    std::vector<int> lockFds_;
    bool holdsLocks_ = false;
    QByteArray answerLine_;
    std::vector<std::unique_ptr<SocketName>> names_;
    std::vector<QLocalServer*> servers_;
};

} // namespace quillmere
