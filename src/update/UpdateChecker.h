#pragma once

#include "update/OSVersion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillmere {

// Fetches the update policy once a day and publishes whether a newer version exists, which
// release this machine should install, and whether the newest one needs a newer system.
class UpdateChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillmere::UpdateChecker::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(std::optional<quillmere::UpdateChecker::PolicyInfo> latestPolicy READ latestPolicy
                   NOTIFY latestPolicyChanged)
    Q_PROPERTY(std::optional<quillmere::UpdateChecker::NeedsNewerOS> needsNewerOS READ needsNewerOS
                   NOTIFY needsNewerOSChanged)

public:
    struct Status
    {
        enum class Kind { updateAvailable, updateRequired, upToDate };
        Kind kind = Kind::upToDate;
        QString latestVersion;
        QString releaseURL;

        static Status upToDate() { return {}; }
        static Status updateAvailable(QString version, QString releaseURL)
        {
            return {Kind::updateAvailable, std::move(version), std::move(releaseURL)};
        }
        static Status updateRequired(QString version, QString releaseURL)
        {
            return {Kind::updateRequired, std::move(version), std::move(releaseURL)};
        }
        friend bool operator==(const Status&, const Status&) = default;
    };

    struct PolicyInfo
    {
        QString latestVersion;
        std::optional<QString> downloadURL;
        std::optional<QString> sha256;
        friend bool operator==(const PolicyInfo&, const PolicyInfo&) = default;
    };

    struct NeedsNewerOS
    {
        QString version;
        QString minimumMacOS; // as written in the policy's "minimum_macos"
        friend bool operator==(const NeedsNewerOS&, const NeedsNewerOS&) = default;
    };

    struct Choice
    {
        QString version;
        std::optional<QString> downloadURL;
        std::optional<QString> sha256;
        QString minSupported;
        std::optional<NeedsNewerOS> needsNewerOS;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    // What the checker takes from its surroundings; tests replace the clock, the policy
    // location and the pause between checks.
    struct Environment
    {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<bool()> isDevelopmentCopy = [] { return UpdateChecker::isDevelopmentCopy(); };
        std::optional<QUrl> policyURL = UpdateChecker::policyURL();
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    };

    explicit UpdateChecker(QObject* parent = nullptr);
    explicit UpdateChecker(Environment environment, QObject* parent = nullptr);
    ~UpdateChecker() override;

    Status status() const { return status_; }
    std::optional<PolicyInfo> latestPolicy() const { return latestPolicy_; }
    std::optional<NeedsNewerOS> needsNewerOS() const { return needsNewerOS_; }

    // Starts the daily check loop once; a development copy never checks.
    void startChecking();
    // One check as the loop runs it; publishes nothing when the policy can't be had.
    QCoro::Task<> checkOnce();

    // The update notice stays hidden for a day after snooze().
    bool isSnoozed() const;
    void snooze();

    // True when version `a` is older than `b`, comparing their dotted numbers.
    static bool isOlder(const QString& a, const QString& b);
    // Computed once per process from the running application's location and the environment.
    static bool isDevelopmentCopy();
    // A copy sitting next to the source tree's CMakeLists.txt is a development copy, unless
    // QUILLMERE_UPDATE_POLICY_URL is set.
    static bool isDevelopmentCopy(const QString& applicationDirectory, bool policyURLOverridden);
    // The folder holding the running application: the parent of the executable's bin/ folder.
    static QString applicationDirectory();
    // QUILLMERE_UPDATE_POLICY_URL when set, else the built-in location; none when not a valid
    // absolute URL, and then no check runs.
    static std::optional<QUrl> policyURL();
    static Choice choose(const QJsonObject& policy, const QString& latest,
                         const QString& minSupported, const OSVersion& os);

Q_SIGNALS:
    // Emitted after every successful check, also when the value is unchanged.
    void statusChanged();
    void latestPolicyChanged();
    void needsNewerOSChanged();

private:
    QCoro::Task<> runLoop();
    QDateTime firstSeenDate(const QString& version);
    static QString currentVersion();

    Environment environment_;
    // A child, so that its replies go only after the guards of running requests are cleared.
    QNetworkAccessManager* network_ = new QNetworkAccessManager(this);
    Status status_;
    std::optional<PolicyInfo> latestPolicy_;
    std::optional<NeedsNewerOS> needsNewerOS_;
    bool checking_ = false;
    // Requested as the checker goes: the loop and a running check end then, not at a turn of
    // the event loop that may never come.
    std::stop_source stop_;
};

} // namespace quillmere
