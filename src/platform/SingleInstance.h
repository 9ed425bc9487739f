#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace quillmere {

// One Quillmere per data folder. The first start holds a lock on a file in the folder for as
// long as it runs, which the kernel drops with the process however it ends, and listens on a
// local socket; a later start finds the lock taken, asks the holder over that socket to come
// forward and ends, having touched nothing in the folder.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    ~SingleInstance() override;

    // Takes the lock over `dataFolder` and starts listening; null when another process holds it.
    // Where the folder cannot be locked at all the start goes on unguarded, as it did before.
    static std::unique_ptr<SingleInstance> claim(const QString& dataFolder);

    // Asks the process holding the lock over `dataFolder` to bring its window forward, passing
    // on this start's activation token (XDG_ACTIVATION_TOKEN). True once it answered. The holder
    // may still be starting up, so an absent socket is tried again until `timeout` has passed.
    static bool activateRunning(const QString& dataFolder, std::chrono::milliseconds timeout);

    // A start: `holder` is set when this process now holds the folder; otherwise `answered`
    // tells whether the holder was asked to come forward and answered within `timeout`. A
    // holder that ends meanwhile leaves the folder to this start.
    struct Start
    {
        std::unique_ptr<SingleInstance> holder;
        bool answered = false;
    };
    static Start claimOrActivate(const QString& dataFolder, std::chrono::milliseconds timeout);

    // The local socket the holder listens on: in the user's runtime folder, named after the data
    // folder, so that separate data folders never meet.
    static QString serverName(const QString& dataFolder);

    // True when this process holds the lock (false when the folder could not be locked).
    bool holdsLock() const { return lockFd_ >= 0; }

Q_SIGNALS:
    // Another start asked for the window; `activationToken` is its token, or empty.
    void activationRequested(const QString& activationToken);

private:
    SingleInstance(int lockFd, const QString& dataFolder);
    void answer(QLocalSocket* socket);

    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

} // namespace quillmere
