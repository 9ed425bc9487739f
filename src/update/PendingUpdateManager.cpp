#include "update/PendingUpdateManager.h"

#include "platform/FreeSpace.h"
#include "platform/Preferences.h"
#include "platform/ProcessWait.h"
#include "platform/RunBlocking.h"
#include "records/JsonConventions.h"
#include "runtime/ModelFileWriter.h"
#include "runtime/ReplyFeed.h"
#include "update/OSVersion.h"
#include "update/PendingUpdateError.h"
#include "update/UpdateChecker.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateRequests.h"
#include "update/UpdateVerification.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace quillmere {

namespace {

Q_LOGGING_CATEGORY(updateLog, "com.quillmere.app.update")

// Left free beyond the new copy itself: a file system filled to the last block fails the app's
// own writes too.
constexpr qint64 roomMargin = 16 << 20;

const QString scheduledInstallTimeKey = QStringLiteral("com.quillmere.scheduledInstallTime");

// Thrown when the manager went away while a download was suspended; ends the task quietly.
struct Abandoned
{
};

// The manager asks for a stop as it goes.
void ensureAlive(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Abandoned{};
}

// Creates a folder with its parents; the reason when that fails.
std::optional<QString> makeFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        return QStringLiteral("Can't create the folder \"%1\" (%2).")
            .arg(path, QString::fromLocal8Bit(error.message()));
    return std::nullopt;
}

// The version goes into file names inside the staging folder, one of which is deleted
// recursively, so only a plain version of letters, digits, dots, "-", "+" and "_" is accepted.
bool isPlainVersion(const QString& version)
{
    // Anchored at the very end: "$" alone would also accept a version ending in a line break.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z][0-9A-Za-z._+-]*")));
    return plain.match(version).hasMatch();
}

// The signature covers the package's exact bytes, which the file maps without a copy; the
// mapping goes away on the worker thread that made it.
bool isSignedByMaker(const QString& path, const QByteArray& signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0)
        return UpdateVerification::verifyPackageSignature(QByteArray(), signature,
                                                          UpdateVerification::publicKey());
    uchar* data = file.map(0, size);
    if (!data)
        return false;
    const bool valid = UpdateVerification::verifyPackageSignature(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), size), signature,
        UpdateVerification::publicKey());
    file.unmap(data);
    return valid;
}

// Why `directory` must not be replaced, or none. A copy installed by a package manager (under
// /usr, say) or a build tree is never deleted: only a self-contained Quillmere directory that
// this user may replace is.
std::optional<QString> installRefusal(const QString& directory)
{
    const QFileInfo info(directory);
    const QFileInfo parent(info.absolutePath());
    const bool replaceable =
        !directory.isEmpty() && info.isDir() && info.isWritable() && parent.isWritable() &&
        info.absoluteFilePath() != parent.absoluteFilePath() &&
        UpdateVerification::infoValue(directory, QStringLiteral("identifier")) ==
            UpdateVerification::applicationIdentifier() &&
        QFileInfo::exists(directory + QStringLiteral("/bin/quillmere"));
    if (replaceable)
        return std::nullopt;
    return QStringLiteral("\"%1\" isn't a Quillmere application folder that can be replaced.")
        .arg(directory);
}

// The installer's note: the version that could not be installed and the step that failed;
// none when there is none. A note that names no version cannot hold anything back and is told
// once.
std::optional<PendingUpdateManager::InstallFailure> readInstallFailure(const QString& path)
{
    QFile note(path);
    if (!note.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(note.read(256)).split(QLatin1Char('\n'));
    note.close();
    QString version = lines.value(0).trimmed();
    if (!isPlainVersion(version)) {
        version.clear();
        note.remove();
    }
    const QString reason = PendingUpdateError::installerStepReason(lines.value(1).trimmed());
    return PendingUpdateManager::InstallFailure{
        version,
        PendingUpdateError::notInstalled(version, QCoreApplication::applicationVersion(), reason)
            .message()};
}

bool onSameFileSystem(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

// What a copy of `folder` takes on another file system: each entry rounded up to whole blocks.
qint64 footprint(const QString& folder)
{
    constexpr qint64 block = 4096;
    const auto blocks = [](qint64 bytes) { return (bytes + block - 1) / block * block; };
    qint64 total = block;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator
             it(QFile::encodeName(folder).toStdString(),
                std::filesystem::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        const auto status = it->symlink_status(error);
        std::error_code sizeError;
        const auto size = std::filesystem::is_regular_file(status) ? it->file_size(sizeError) : 0;
        total += std::max<qint64>(block, blocks(sizeError ? 0 : qint64(size)));
    }
    return total;
}

// What an installer that was stopped midway (the computer went off, say) left beside the
// application folder: "<app>.incoming-<id>" and "<app>.previous-<id>". Removed only once the
// folder itself is whole again, so never the one copy that is left.
void removeInstallerLeftovers(const QString& app)
{
    if (installRefusal(app))
        return;
    const QFileInfo info(QDir::cleanPath(app));
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) +
        QStringLiteral("\\.(incoming|previous)-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
    const QDir parent(info.absolutePath());
    const QStringList names =
        parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!leftover.match(name).hasMatch())
            continue;
        std::error_code error;
        // A link is removed itself, never what it points at.
        std::filesystem::remove_all(QFile::encodeName(parent.filePath(name)).toStdString(), error);
        if (error)
            qCWarning(updateLog).noquote() << "Could not remove" << parent.filePath(name)
                                           << QString::fromLocal8Bit(error.message());
    }
}

} // namespace

PendingUpdateManager::PendingUpdateManager(QObject* parent)
    : PendingUpdateManager(Environment{}, parent)
{}

PendingUpdateManager::PendingUpdateManager(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    QDir(stagingDir()).removeRecursively();
    installFailure_ = readInstallFailure(installFailureNotePath());
    // That version or a newer one runs now (installed after all, or by hand): nothing is held
    // back any more, and the failure is no longer news.
    if (installFailure_ && !installFailure_->version.isEmpty() &&
        !UpdateChecker::isOlder(QCoreApplication::applicationVersion(), installFailure_->version)) {
        QFile::remove(installFailureNotePath());
        installFailure_.reset();
    }
    if (!isDevelopmentCopy())
        removeInstallerLeftovers(applicationDirectory());
    const std::optional<double> stored = Preferences::doubleValue(scheduledInstallTimeKey);
    scheduledInstallTime_ = stored && std::isfinite(*stored)
                                ? Json::toDateTime(*stored)
                                : defaultInstallTime(environment_.now());
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        pollTimer_.setInterval(environment_.watchInterval);
        watchTick();
    });
}

PendingUpdateManager::~PendingUpdateManager()
{
    stop_.request_stop();
}

QString PendingUpdateManager::stagingDir()
{
    static const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Quillmere/pending-update");
    return dir;
}

QString PendingUpdateManager::installFailureNotePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillmere/update-not-installed");
}

void PendingUpdateManager::forgetInstallFailure()
{
    if (!installFailure_)
        return;
    installFailure_.reset();
    QFile::remove(installFailureNotePath());
    Q_EMIT installFailureChanged();
}

void PendingUpdateManager::failInstallation(const StagedUpdate& update, const QString& sentence,
                                            const QString& step)
{
    installFailure_ = InstallFailure{update.version, sentence};
    const QString path = installFailureNotePath();
    QSaveFile note(path);
    const QByteArray text =
        (update.version + QLatin1Char('\n') + step + QLatin1Char('\n')).toUtf8();
    if (makeFolder(QFileInfo(path).path()) || !note.open(QIODevice::WriteOnly) ||
        note.write(text) != text.size() || !note.commit())
        qCWarning(updateLog).noquote() << "Could not note the failed installation in" << path;
    setState(State::failed(sentence, update));
    Q_EMIT installFailureChanged();
}

void PendingUpdateManager::setState(State state)
{
    if (state_ == state)
        return;
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

bool PendingUpdateManager::isDevelopmentCopy() const
{
    return environment_.isDevelopmentCopy ? environment_.isDevelopmentCopy()
                                          : UpdateChecker::isDevelopmentCopy();
}

bool PendingUpdateManager::isCapturing() const
{
    return isCapturingProvider_ && isCapturingProvider_();
}

QString PendingUpdateManager::applicationDirectory() const
{
    return environment_.applicationDirectory.isEmpty() ? UpdateChecker::applicationDirectory()
                                                       : environment_.applicationDirectory;
}

bool PendingUpdateManager::canReplaceApplication() const
{
    return !installRefusal(applicationDirectory());
}

void PendingUpdateManager::downloadIfNeeded(const QString& version,
                                            const QString& downloadURLString,
                                            const QString& expectedSHA256)
{
    if (isDevelopmentCopy())
        return;
    if (state_.kind == State::Kind::staged && state_.staged->version == version)
        return;
    // The copy an installation failed on waits for the user; fetching it again changes nothing.
    if (state_.kind == State::Kind::failed && state_.staged && state_.staged->version == version)
        return;
    if (state_.kind == State::Kind::downloading)
        return;
    // A copy that could never be replaced (a package manager's, say) fetches nothing: the user
    // is only told that the release exists.
    if (!canReplaceApplication())
        return;
    const QUrl url(downloadURLString, QUrl::StrictMode);
    if (!url.isValid() || !isPlainVersion(version))
        return;
    setState(State::downloading());
    download(version, url, expectedSHA256);
}

QCoro::Task<> PendingUpdateManager::download(QString version, QUrl url, QString expectedSHA256)
{
    const std::stop_token stop = stop_.get_token();
    State result;
    try {
        result = State::stagedUpdate(co_await stage(version, url, expectedSHA256));
    } catch (const PendingUpdateError& error) {
        result = State::failed(error.message());
    } catch (const Abandoned&) {
        co_return;
    } catch (const std::exception& error) {
        // Anything unforeseen (out of memory for the archive, say) must not leave the state
        // downloading for good, which would refuse every later request.
        result = State::failed(
            PendingUpdateError::downloadFailed(QString::fromLocal8Bit(error.what())).message());
    }
    if (stop.stop_requested())
        co_return;
    if (result.kind == State::Kind::staged) {
        // A version whose installation failed waits for the user; another starts afresh.
        if (installFailure_ && installFailure_->version == result.staged->version)
            result = State::failed(installFailure_->sentence, result.staged);
        else
            forgetInstallFailure();
    }
    setState(result);
}

QCoro::Task<PendingUpdateManager::StagedUpdate>
PendingUpdateManager::stage(QString version, QUrl url, QString expectedSHA256)
{
    const std::stop_token stop = stop_.get_token();
    const QString staging = stagingDir();
    if (const auto error = makeFolder(staging))
        throw PendingUpdateError::downloadFailed(*error);

    const QString archive =
        staging + QStringLiteral("/Quillmere-") + version + QStringLiteral(".zip");
    {
        // A leftover of an interrupted run may be hundreds of megabytes.
        auto removing = runBlocking([archive] { QFile::remove(archive); });
        co_await std::move(removing);
        ensureAlive(stop);
    }
    const QString digest = co_await fetchArchive(url, staging, archive);
    ensureAlive(stop);
    if (digest.compare(expectedSHA256, Qt::CaseInsensitive) != 0) {
        auto removing = runBlocking([archive] { QFile::remove(archive); });
        co_await std::move(removing);
        throw PendingUpdateError::didNotVerify();
    }

    // The maker's signature is checked before anything of the archive is unpacked.
    const std::optional<QByteArray> signature = co_await fetchSignature(url);
    bool signedByMaker = false;
    if (signature) {
        auto verifying = runBlocking(
            [archive, signature = *signature] { return isSignedByMaker(archive, signature); });
        signedByMaker = co_await std::move(verifying);
        ensureAlive(stop);
    }
    if (!signedByMaker) {
        QFile::remove(archive);
        throw PendingUpdateError::notSigned();
    }

    const QString unpackDir = staging + QStringLiteral("/extracted-") + version;
    QDir(unpackDir).removeRecursively();
    try {
        auto unpacking = unzip(archive, unpackDir, stop);
        co_await std::move(unpacking);
    } catch (const PendingUpdateError& error) {
        throw PendingUpdateError::downloadFailed(error.message());
    }
    ensureAlive(stop);
    {
        // Unlinking hundreds of megabytes drops their cached pages inside the call.
        auto removing = runBlocking([archive] { QFile::remove(archive); });
        co_await std::move(removing);
        ensureAlive(stop);
    }

    const QString app = unpackDir + QStringLiteral("/Quillmere");
    if (!QFileInfo::exists(app + QStringLiteral("/bin/quillmere")))
        throw PendingUpdateError::incomplete();
    const auto minimumOS = UpdateVerification::infoValue(app, QStringLiteral("minimum_os"));
    if (minimumOS && !OSVersion::current().isAtLeast(*minimumOS)) {
        QDir(unpackDir).removeRecursively();
        throw PendingUpdateError::needsNewerOS(version);
    }
    if (!UpdateVerification::isTrusted(app, version)) {
        QDir(unpackDir).removeRecursively();
        throw PendingUpdateError::notSigned();
    }
    co_return StagedUpdate{version, QUrl::fromLocalFile(app)};
}

QCoro::Task<QString> PendingUpdateManager::fetchArchive(QUrl url, QString stagingDir,
                                                        QString archivePath)
{
    const std::stop_token stop = stop_.get_token();
    // Written next to the archive's place so that the final move is a rename. The temporary file
    // only reserves the name and removes what a failure leaves; the writer writes and hashes on
    // threads of its own, so hundreds of megabytes never pass through a write on this thread.
    QTemporaryFile file(stagingDir + QStringLiteral("/download-XXXXXX.part"));
    if (!file.open())
        throw PendingUpdateError::downloadFailed(file.errorString());
    auto writer = std::make_unique<ModelFileWriter>(file.fileName());

    QNetworkReply* reply = UpdateRequests::get(*network_, url);
    // The network manager takes its replies along when this object goes mid-download.
    const auto releasing = qScopeGuard([guarded = QPointer<QNetworkReply>(reply)] {
        if (guarded)
            guarded->deleteLater();
    });
    // Small pieces: a fast server would otherwise hand over tens of megabytes per readyRead, and
    // even copying a megabyte out of Qt's buffer can take milliseconds on a busy machine.
    // While the writer is behind, Qt's buffer fills and the transfer waits.
    reply->setReadBufferSize(256 << 10);
    ReplyFeed feed(*reply, *writer);
    auto finishing = UpdateRequests::finished(reply, stop);
    co_await std::move(finishing);
    ensureAlive(stop);

    const std::optional<int> status = UpdateRequests::httpStatus(*reply);
    const bool writeFailed = feed.writeFailed();
    if (!writeFailed && !status && reply->error() != QNetworkReply::NoError)
        throw PendingUpdateError::downloadFailed(reply->errorString());
    if (!writeFailed && status != 200)
        throw PendingUpdateError::serverError();
    if (!writeFailed && reply->error() != QNetworkReply::NoError)
        throw PendingUpdateError::downloadFailed(reply->errorString());
    feed.finish();

    QString digest;
    try {
        auto hashing = writer->digest();
        digest = co_await std::move(hashing);
    } catch (const UserFacingError& error) {
        throw PendingUpdateError::downloadFailed(error.message());
    }
    ensureAlive(stop);
    writer.reset();

    file.setAutoRemove(false);
    if (!file.rename(archivePath)) {
        const QString error = file.errorString();
        file.remove();
        throw PendingUpdateError::downloadFailed(error);
    }
    co_return digest;
}

QCoro::Task<std::optional<QByteArray>> PendingUpdateManager::fetchSignature(QUrl packageURL)
{
    const std::stop_token stop = stop_.get_token();
    // The signature sits next to the package: its path with ".sig" appended, query kept.
    QUrl url = packageURL;
    url.setPath(packageURL.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    QNetworkReply* reply = UpdateRequests::get(*network_, url);
    auto finishing = UpdateRequests::finished(reply, stop);
    co_await std::move(finishing);
    ensureAlive(stop);
    reply->deleteLater();
    const std::optional<int> status = UpdateRequests::httpStatus(*reply);
    if (reply->error() != QNetworkReply::NoError && (!status || status == 200))
        throw PendingUpdateError::downloadFailed(reply->errorString());
    if (status != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

QCoro::Task<> PendingUpdateManager::unzip(QString archive, QString destination,
                                          std::stop_token stop)
{
    if (const auto error = makeFolder(destination))
        throw PendingUpdateError::unpackFailed(*error);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Stopped, the program is killed: what it unpacked goes with the next download's clean-up.
    const auto endIfStopped = [&] {
        if (!stop.stop_requested())
            return;
        process.kill();
        process.waitForFinished();
        throw Abandoned{};
    };
    const QStringList arguments{QStringLiteral("-q"), archive, QStringLiteral("-d"), destination};
    process.start(QStringLiteral("/usr/bin/unzip"), arguments);
    auto starting = ProcessWait::started(&process, std::chrono::milliseconds(-1), stop);
    const bool started = co_await std::move(starting);
    endIfStopped();
    if (!started)
        throw PendingUpdateError::unpackFailed(process.errorString());
    auto finishing = ProcessWait::finished(&process, std::chrono::milliseconds(-1), stop);
    co_await std::move(finishing);
    endIfStopped();
    if (process.exitStatus() != QProcess::NormalExit)
        throw PendingUpdateError::unpackFailed(process.errorString());
    if (process.exitCode() != 0)
        throw PendingUpdateError::unpackFailed(
            QStringLiteral("unzip exited with status %1").arg(process.exitCode()));
}

QDateTime PendingUpdateManager::defaultInstallTime(const QDateTime& from)
{
    QDateTime tonight(from.toLocalTime().date(), QTime(22, 0), Qt::LocalTime);
    if (!tonight.isValid())
        tonight = from;
    if (tonight > from)
        return tonight;
    // Adding a calendar day keeps 22:00 local across a daylight-saving change.
    const QDateTime tomorrow = tonight.addDays(1);
    return tomorrow.isValid() ? tomorrow : tonight;
}

void PendingUpdateManager::setScheduledInstallTime(const QDateTime& time)
{
    scheduledInstallTime_ = time;
    Preferences::setDouble(scheduledInstallTimeKey, Json::fromDateTime(time));
    Q_EMIT scheduledInstallTimeChanged();
}

void PendingUpdateManager::startWatchingSchedule(std::function<bool()> isCapturing)
{
    isCapturingProvider_ = std::move(isCapturing);
    // Restarting replaces the running watch; the first test runs at once.
    pollTimer_.stop();
    pollTimer_.start(0);
}

void PendingUpdateManager::watchTick()
{
    if (isDevelopmentCopy() || state_.kind != State::Kind::staged)
        return;
    if (environment_.now() >= scheduledInstallTime_ && !isCapturing())
        applyUpdate(*state_.staged);
}

void PendingUpdateManager::checkIfTimeToApply(bool forcingSchedule)
{
    if (isDevelopmentCopy() || state_.kind != State::Kind::staged)
        return;
    const bool due = forcingSchedule || environment_.now() >= scheduledInstallTime_;
    if (due && !isCapturing())
        applyUpdate(*state_.staged);
}

bool PendingUpdateManager::canRetryInstallation() const
{
    return state_.kind == State::Kind::failed && state_.staged && !isDevelopmentCopy();
}

void PendingUpdateManager::retryInstallation()
{
    if (canRetryInstallation() && !isCapturing())
        applyUpdate(*state_.staged);
}

std::optional<QString> PendingUpdateManager::roomShortage(const QString& app,
                                                          const QString& staged) const
{
    const QString where = QFileInfo(QDir::cleanPath(app)).absolutePath();
    const bool same = environment_.sameFileSystem ? environment_.sameFileSystem(staged, where)
                                                  : onSameFileSystem(staged, where);
    // On one file system the new copy arrives by a rename and takes no room of its own.
    if (same)
        return std::nullopt;
    const auto free =
        environment_.freeSpace ? environment_.freeSpace(where) : volumeFreeSpace(where);
    // Unknown, the installer's own checks decide.
    if (!free)
        return std::nullopt;
    const qint64 copy = footprint(staged);
    const qint64 needed = copy + copy / 10 + roomMargin;
    if (*free >= needed)
        return std::nullopt;
    return PendingUpdateError::noRoomReason(where, needed, *free);
}

void PendingUpdateManager::applyUpdate(StagedUpdate update)
{
    // Once the installer runs, the app is on its way out; a second one would race the first.
    if (installerStarted_)
        return;
    const QString app = applicationDirectory();
    if (const auto refusal = installRefusal(app)) {
        setState(State::failed(PendingUpdateError::installerNotPrepared(*refusal).message()));
        return;
    }
    // The script starts from the staged copy: it must still be there.
    const QString staged = update.stagedAppURL.toLocalFile();
    if (!QFileInfo::exists(staged + QStringLiteral("/bin/quillmere"))) {
        setState(State::failed(PendingUpdateError::installerNotPrepared(
                                   QStringLiteral("the downloaded update is no longer there."))
                                   .message()));
        return;
    }
    // Where the new copy cannot be put beside the installed one, the app does not quit: every
    // try would fail the same way.
    if (const auto shortage = roomShortage(app, staged)) {
        failInstallation(update,
                         PendingUpdateError::notInstalled(
                             update.version, QCoreApplication::applicationVersion(), *shortage)
                             .message(),
                         QStringLiteral("room"));
        return;
    }

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString script =
        QDir::tempPath() + QStringLiteral("/quillmere-apply-update-") + id + QStringLiteral(".sh");
    const QString text = UpdateInstaller::scriptText(
        {app, staged, script, installFailureNotePath(), update.version, id});
    QSaveFile file(script);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        failInstallation(update,
                         PendingUpdateError::installerNotPrepared(file.errorString()).message(),
                         QStringLiteral("installer"));
        return;
    }
    QFile written(script);
    if (!written.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther)) {
        failInstallation(update,
                         PendingUpdateError::installerNotPrepared(written.errorString()).message(),
                         QStringLiteral("installer"));
        return;
    }
    // Detached, so that quitting the app does not end the installer with it.
    if (!QProcess::startDetached(QStringLiteral("/bin/bash"), {script}, QDir::tempPath())) {
        failInstallation(update, PendingUpdateError::installerNotStarted().message(),
                         QStringLiteral("installer"));
        return;
    }
    installerStarted_ = true;
    pollTimer_.stop();
    Q_EMIT installerStarted();
    QCoreApplication::quit();
}

} // namespace quillmere
