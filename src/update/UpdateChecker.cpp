/*
 * Turns a JSON policy into a status, a release to install and a hint about a newer system.
 * startChecking launches runLoop, which alternates checkOnce with a pause; checkOnce fetches the
 * policy, has choose pick a release for this system, compares it with the running version and sets
 * the members before signalling. The first-seen and snooze dates go through Preferences rather
 * than members. After a suspension the stop token is tested before any member is touched, because
 * the object may be gone by then.
 */
#include "update/UpdateChecker.h"

#include "platform/Preferences.h"
#include "platform/StoppableSleep.h"
#include "records/JsonConventions.h"
#include "update/UpdateBuildSettings.h"
#include "update/UpdateRequests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

constexpr qint64 oneDaySeconds = 86400;
const QString snoozedUntilKey = QStringLiteral("com.quillmere.updateSnoozedUntil");
// The version is appended to this prefix, so each release has its own first-seen date, while the
// snooze key above is shared by all versions.
const QString firstSeenKeyPrefix = QStringLiteral("com.quillmere.updateFirstSeen.");

std::optional<QString> stringField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A stored Date; anything unreadable counts as absent.
std::optional<QDateTime> storedDate(const QString& key)
{
    const std::optional<double> seconds = Preferences::doubleValue(key);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return Json::toDateTime(*seconds);
}

void storeDate(const QString& key, const QDateTime& date)
{
    Preferences::setDouble(key, Json::fromDateTime(date));
}

struct ReleaseEntry
{
    QString version;
    QString minOS;
    std::optional<QString> url;
    std::optional<QString> sha;
};

} // namespace

UpdateChecker::UpdateChecker(QObject* parent) : UpdateChecker(Environment{}, parent) {}

UpdateChecker::UpdateChecker(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{}

UpdateChecker::~UpdateChecker()
{
    stop_.request_stop();
}

void UpdateChecker::startChecking()
{
    if (checking_ || environment_.isDevelopmentCopy())
        return;
    checking_ = true;
    // The returned task is dropped: a QCoro coroutine starts at once and carries on without it, so
    // this call returns at the first suspension.
    runLoop();
}

QCoro::Task<> UpdateChecker::runLoop()
{
    // The token is a copy in the coroutine's own frame, so it can still be asked after the checker
    // and its stop_ are destroyed.
    const std::stop_token stop = stop_.get_token();
    // The next check is a full interval after the previous one finished, so checks never overlap.
    while (!stop.stop_requested()) {
        auto checking = checkOnce();
        co_await std::move(checking);
        if (stop.stop_requested())
            co_return;
        StoppableSleep pause(environment_.checkInterval, stop);
        co_await pause;
    }
}

QCoro::Task<> UpdateChecker::checkOnce()
{
    if (!environment_.policyURL)
        co_return;
    const std::stop_token stop = stop_.get_token();
    QNetworkReply* reply = UpdateRequests::get(*network_, *environment_.policyURL);
    const QPointer<QNetworkReply> guarded(reply);
    auto finishing = UpdateRequests::finished(reply, stop);
    co_await std::move(finishing);
    if (stop.stop_requested() || !guarded)
        co_return;
    // Deletion waits for the event loop and no co_await follows, so the reply can still be read
    // below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || UpdateRequests::httpStatus(*reply) != 200)
        co_return;

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject())
        co_return;
    const QJsonObject policy = document.object();
    const std::optional<QString> latest = stringField(policy, QStringLiteral("latest_version"));
    const std::optional<QString> minSupported =
        stringField(policy, QStringLiteral("min_supported_version"));
    // Both fields are required even when a "releases" list supplies the version; without them the
    // previous status stays.
    if (!latest || !minSupported)
        co_return;

    const Choice choice = choose(policy, *latest, *minSupported, OSVersion::current());
    const QString base = UpdateBuildSettings::releasePageBase();
    QString releaseURL;
    // The key's presence alone decides: a "releases" value that is not an array still gives a tag
    // link, built from the fallback version.
    if (policy.contains(QStringLiteral("releases")))
        releaseURL = base + QStringLiteral("/releases/tag/v") + choice.version;
    else if (const auto notes = stringField(policy, QStringLiteral("release_notes_url")))
        releaseURL = *notes;
    else
        releaseURL = base + QStringLiteral("/releases/latest");

    needsNewerOS_ = choice.needsNewerOS;
    latestPolicy_ = PolicyInfo{choice.version, choice.downloadURL, choice.sha256};
    const QString current = currentVersion();
    // The minimum is tested first, so it allows no delay. With 1.2 running and 1.4 chosen, a
    // minimum of 1.3 makes the update required at once; a minimum of 1.0 makes it available until
    // 1.4 has been known for 86,400,000 ms, then required.
    if (isOlder(current, choice.minSupported)) {
        status_ = Status::updateRequired(choice.version, releaseURL);
    } else if (isOlder(current, choice.version)) {
        const QDateTime firstSeen = firstSeenDate(choice.version);
        const bool overADay = firstSeen.msecsTo(environment_.now()) >= oneDaySeconds * 1000;
        status_ = overADay ? Status::updateRequired(choice.version, releaseURL)
                           : Status::updateAvailable(choice.version, releaseURL);
    } else {
        status_ = Status::upToDate();
    }
    // Every successful check publishes all three, and only once all three are set, so an
    // observer of the policy already sees the matching status.
    Q_EMIT needsNewerOSChanged();
    Q_EMIT latestPolicyChanged();
    Q_EMIT statusChanged();
}

UpdateChecker::Choice UpdateChecker::choose(const QJsonObject& policy, const QString& latest,
                                            const QString& minSupported, const OSVersion& os)
{
    const std::optional<QString> topURL = stringField(policy, QStringLiteral("download_url"));
    const std::optional<QString> topSHA = stringField(policy, QStringLiteral("sha256"));
    Choice fallback{latest, topURL, topSHA, minSupported, std::nullopt};

    const QJsonValue releases = policy.value(QStringLiteral("releases"));
    if (!releases.isArray())
        return fallback;
    const QJsonArray array = releases.toArray();
    // One element that is not an object discards the whole list, whereas an object without a
    // string version is merely skipped below. An empty list passes here and ends in the fallback
    // too, as nothing fits.
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return fallback;

    QList<ReleaseEntry> entries;
    for (const QJsonValue& value : array) {
        const QJsonObject entry = value.toObject();
        const std::optional<QString> version = stringField(entry, QStringLiteral("version"));
        if (!version)
            continue;
        entries.append({*version, stringField(entry, QStringLiteral("minimum_macos")).value_or("0"),
                        stringField(entry, QStringLiteral("download_url")),
                        stringField(entry, QStringLiteral("sha256"))});
    }
    // Newest first, so the first entry that fits is the newest this system can run. Stability
    // keeps the policy's order for equal versions such as 1.2 and 1.2.0.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const ReleaseEntry& x, const ReleaseEntry& y) { return isOlder(y.version, x.version); });

    Choice choice = fallback;
    const auto fits = std::find_if(entries.cbegin(), entries.cend(),
                                   [&os](const ReleaseEntry& e) { return os.isAtLeast(e.minOS); });
    if (fits != entries.cend()) {
        // URL and hash come from the entry alone: if it lacks them they stay empty, as the
        // top-level ones may belong to another version.
        choice = Choice{fits->version, fits->url, fits->sha, minSupported, std::nullopt};
        // If 3.0 needs system 15 and 2.5 needs 13, a machine on 14 is offered 2.5 and told that
        // 3.0 needs 15.
        if (fits->version != entries.first().version)
            choice.needsNewerOS = NeedsNewerOS{entries.first().version, entries.first().minOS};
    }
    // The status never asks for more than this machine can install.
    if (isOlder(choice.version, minSupported))
        choice.minSupported = choice.version;
    return choice;
}

// Not a plain lookup: the first call for a version stores the current time, which starts its day
// of grace. An unreadable stored date starts that day again.
QDateTime UpdateChecker::firstSeenDate(const QString& version)
{
    const QString key = firstSeenKeyPrefix + version;
    if (const auto stored = storedDate(key))
        return *stored;
    const QDateTime now = environment_.now();
    storeDate(key, now);
    return now;
}

bool UpdateChecker::isSnoozed() const
{
    const auto until = storedDate(snoozedUntilKey);
    return until && environment_.now() < *until;
}

void UpdateChecker::snooze()
{
    storeDate(snoozedUntilKey, environment_.now().addSecs(oneDaySeconds));
}

// Missing parts count as 0, so 1.2 and 1.2.0 are equal and neither is older. Parts compare as
// numbers: 1.9 is older than 1.10 because 9 < 10. Equal versions must give false, as the sort in
// choose needs a strict order.
bool UpdateChecker::isOlder(const QString& a, const QString& b)
{
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

bool UpdateChecker::isDevelopmentCopy()
{
    static const bool result = isDevelopmentCopy(
        applicationDirectory(), qEnvironmentVariableIsSet("QUILLMERE_UPDATE_POLICY_URL"));
    return result;
}

bool UpdateChecker::isDevelopmentCopy(const QString& applicationDirectory, bool policyURLOverridden)
{
    if (policyURLOverridden)
        return false;
    // cleanPath drops a trailing slash, without which absolutePath would return the directory
    // itself instead of its parent. For /work/app/build/ the file looked for is
    // /work/app/CMakeLists.txt.
    const QString container = QFileInfo(QDir::cleanPath(applicationDirectory)).absolutePath();
    return QFileInfo::exists(container + QStringLiteral("/CMakeLists.txt"));
}

QString UpdateChecker::applicationDirectory()
{
    const QString up = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    // canonicalPath resolves symbolic links but is empty for a path that does not exist; the
    // cleaned path then serves instead.
    const QString canonical = QDir(up).canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(up) : canonical;
}

std::optional<QUrl> UpdateChecker::policyURL()
{
    static const std::optional<QUrl> url = []() -> std::optional<QUrl> {
        // A variable set to an empty text still counts as set, so it yields no URL and turns
        // checks off instead of selecting the built-in location.
        const QString text = qEnvironmentVariableIsSet("QUILLMERE_UPDATE_POLICY_URL")
                                 ? qEnvironmentVariable("QUILLMERE_UPDATE_POLICY_URL")
                                 : UpdateBuildSettings::defaultPolicyURL();
        QUrl parsed(text, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.isRelative())
            return std::nullopt;
        return parsed;
    }();
    return url;
}

QString UpdateChecker::currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version counts as 0.0.0, older than any release with a nonzero
    // part.
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

} // namespace quillmere
