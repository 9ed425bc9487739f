#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillmere {

// Turns the release the policy check picked into a verified application directory on disk, and
// installs it at the scheduled time (never during a call) by a small script that replaces the
// installed directory after the app has quit, or leaves a note saying it could not.
class PendingUpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::PendingUpdateManager::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(
        QDateTime scheduledInstallTime READ scheduledInstallTime NOTIFY scheduledInstallTimeChanged)

public:
    struct StagedUpdate
    {
        QString version;
        QUrl stagedAppURL; // the verified application directory inside the staging folder
        friend bool operator==(const StagedUpdate&, const StagedUpdate&) = default;
    };

    struct State
    {
        enum class Kind { failed, staged, idle, downloading };
        Kind kind = Kind::idle;
        QString failure; // failed: the sentence the user reads
        // staged: the update; failed: the verified copy an installation failed on, kept for the
        // user to try again (see retryInstallation)
        std::optional<StagedUpdate> staged;

        static State idle() { return {}; }
        static State downloading() { return {Kind::downloading, {}, {}}; }
        static State failed(QString sentence, std::optional<StagedUpdate> copy = {})
        {
            return {Kind::failed, std::move(sentence), std::move(copy)};
        }
        static State stagedUpdate(StagedUpdate update) { return {Kind::staged, {}, update}; }
        friend bool operator==(const State&, const State&) = default;
    };

    // What the manager takes from its surroundings, given once at construction; tests replace
    // each of them.
    struct Environment
    {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<bool()> isDevelopmentCopy; // default: UpdateChecker's
        QString applicationDirectory;            // default: the running application's
        std::chrono::milliseconds watchInterval{std::chrono::minutes(1)};
        // The free bytes of the file system holding a folder (none when unknown), and whether
        // two paths lie on one file system; tests stand in for a small disk of its own.
        std::function<std::optional<qint64>(const QString& folder)> freeSpace;
        std::function<bool(const QString&, const QString&)> sameFileSystem;
    };

    // An installation that failed: no schedule installs that version again, only the user.
    struct InstallFailure
    {
        QString version;
        QString sentence; // which version, which still runs, and why when known
        friend bool operator==(const InstallFailure&, const InstallFailure&) = default;
    };

    // Empties the staging folder: a staged update never survives a relaunch. Takes up the note
    // of an update that could not be installed (see installFailure), and removes what an
    // interrupted installer left beside a whole application folder.
    explicit PendingUpdateManager(QObject* parent = nullptr);
    explicit PendingUpdateManager(Environment environment, QObject* parent = nullptr);
    ~PendingUpdateManager() override;

    State state() const { return state_; }
    QDateTime scheduledInstallTime() const { return scheduledInstallTime_; }

    // "<data>/Quillmere/pending-update".
    static QString stagingDir();
    // "<data>/Quillmere/update-not-installed": the version that could not be installed and the
    // step that failed, left by the installer (or the manager) for the next starts. It holds
    // until another version is staged or that version or a newer one runs.
    static QString installFailureNotePath();

    // The last installation that failed, from the note or from this run.
    std::optional<InstallFailure> installFailure() const { return installFailure_; }
    // True when the user may try the failed installation again: its verified copy is at hand.
    bool canRetryInstallation() const;
    // The user's own request to install the copy an installation failed on; never made by the
    // schedule. A call being recorded still prevents it.
    void retryInstallation();

    // Downloads, verifies and stages a release unless it is staged, a download runs, its
    // installation failed and its copy waits for the user, or the running copy cannot be
    // replaced (see canReplaceApplication). A version whose installation failed is staged as
    // failed, so that only the user installs it; another version forgets that failure.
    void downloadIfNeeded(const QString& version, const QString& downloadURLString,
                          const QString& expectedSHA256);

    // 22:00 local time of that day when still ahead, else 22:00 of the next day.
    static QDateTime defaultInstallTime(const QDateTime& from);
    void setScheduledInstallTime(const QDateTime& time);
    // (Re)starts the once-a-minute watch; `isCapturing` tells whether a call is starting or being
    // recorded.
    void startWatchingSchedule(std::function<bool()> isCapturing);
    // Installs the staged update when due, or at once when forcing, unless a call is recorded.
    void checkIfTimeToApply(bool forcingSchedule);
    // What the watch was told of calls: true while one starts or is recorded, when nothing
    // installs.
    bool isCapturing() const;
    // True when the installed copy is a Quillmere folder this user may replace; a copy under
    // /usr or one without its app-info.json is not, and never downloads an update.
    bool canReplaceApplication() const;

Q_SIGNALS:
    void stateChanged();
    void scheduledInstallTimeChanged();
    void installFailureChanged();
    // The installer runs and will replace the application a second from now; the application
    // is asked to quit right after this signal.
    void installerStarted();

private:
    QCoro::Task<> download(QString version, QUrl url, QString expectedSHA256);
    QCoro::Task<StagedUpdate> stage(QString version, QUrl url, QString expectedSHA256);
    // Downloads the package to `archivePath` and returns its SHA-256 (lower-case hex).
    QCoro::Task<QString> fetchArchive(QUrl url, QString stagingDir, QString archivePath);
    QCoro::Task<std::optional<QByteArray>> fetchSignature(QUrl packageURL);
    static QCoro::Task<> unzip(QString archive, QString destination, std::stop_token stop);
    void watchTick();
    bool isDevelopmentCopy() const;
    QString applicationDirectory() const;
    void applyUpdate(StagedUpdate update);
    // Why the app's file system lacks room for `staged` beside `app`, or none.
    std::optional<QString> roomShortage(const QString& app, const QString& staged) const;
    // Fails the installation of `update` with `sentence`, keeping its copy, and notes the
    // version with `step` so that later starts do not install it on their own.
    void failInstallation(const StagedUpdate& update, const QString& sentence, const QString& step);
    void forgetInstallFailure();
    void setState(State state);

    Environment environment_;
    // A child, so that its replies go only after the guards of running requests are cleared.
    QNetworkAccessManager* network_ = new QNetworkAccessManager(this);
    State state_;
    QDateTime scheduledInstallTime_;
    std::optional<InstallFailure> installFailure_;
    QTimer pollTimer_;
    std::function<bool()> isCapturingProvider_;
    bool installerStarted_ = false;
    // Requested as the manager goes: a running download ends then, not at a turn of the event
    // loop that may never come.
    std::stop_source stop_;
};

} // namespace quillmere
