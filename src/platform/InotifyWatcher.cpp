/*
 * Watches folder trees through one inotify descriptor and emits changed() without saying what
 * changed. watch() drops the previous state, attaches each root with its subfolders and lets a
 * socket notifier call readEvents() when events arrive. watches_ maps each watch descriptor to its
 * directory, which is how an event finds its path and root. A root that is missing or goes away
 * has a wd of -1, and a timer retries it through recheck().
 */
#include "platform/InotifyWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillmere {

namespace {

Q_LOGGING_CATEGORY(lcWatcher, "quillmere.watcher")

// Roots are passed resolved, so IN_DONT_FOLLOW only keeps a subfolder replaced by a link in
// the meantime from leading the watch elsewhere.
constexpr uint32_t eventMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_DONT_FOLLOW | IN_ONLYDIR;

} // namespace

InotifyWatcher::InotifyWatcher(QObject* parent, std::chrono::milliseconds recheckInterval)
    : QObject(parent)
{
    recheck_.setInterval(recheckInterval);
    connect(&recheck_, &QTimer::timeout, this, &InotifyWatcher::recheck);
}

InotifyWatcher::~InotifyWatcher()
{
    clear();
}

void InotifyWatcher::clear()
{
    recheck_.stop();
    // The notifier goes before its descriptor is closed, as it must not poll a closed or reused
    // number. Closing the descriptor also drops the kernel's watches, so emptying watches_ is
    // enough.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    watches_.clear();
    roots_.clear();
}

void InotifyWatcher::watch(const QStringList& roots)
{
    clear();
    if (roots.isEmpty())
        return;
    for (const QString& path : roots)
        roots_.append(Root{path, {}, -1, false, false});
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        qCWarning(lcWatcher) << "Cannot watch folders:" << std::strerror(errno);
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
    bool missing = false;
    // attach() stands on the left so that it runs for every root; the other way round, the first
    // missing root would short-circuit the rest.
    for (Root& root : roots_)
        missing = !attach(root) || missing;
    if (missing)
        recheck_.start();
}

bool InotifyWatcher::isWatching() const
{
    // Without the empty check, all_of would report true for no roots.
    if (fd_ < 0 || roots_.isEmpty())
        return false;
    return std::all_of(roots_.begin(), roots_.end(),
                       [](const Root& root) { return root.wd >= 0 && root.complete; });
}

// Returns whether the root folder itself is watched. A failure further down still returns true but
// leaves root.complete false, so isWatching() reports it while the timer does not retry it.
bool InotifyWatcher::attach(Root& root)
{
    const QFileInfo info(root.path);
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir())
        return false;
    root.resolved = resolved;
    int wd = -1;
    root.complete = addRecursively(root, resolved, &wd);
    if (wd < 0) {
        root.complete = false;
        return false;
    }
    root.wd = wd;
    if (root.complete)
        root.warned = false;
    return true;
}

void InotifyWatcher::detach(Root& root)
{
    // The slash keeps a root "/a/b" from also matching its sibling "/a/bc".
    const QString inside = root.resolved + QLatin1Char('/');
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (it.value() == root.resolved || it.value().startsWith(inside)) {
            ::inotify_rm_watch(fd_, it.key());
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    root.wd = -1;
    root.complete = false;
}

InotifyWatcher::Root* InotifyWatcher::rootOf(const QString& directory)
{
    for (Root& root : roots_) {
        if (root.wd >= 0 &&
            (directory == root.resolved || directory.startsWith(root.resolved + QLatin1Char('/'))))
            return &root;
    }
    return nullptr;
}

bool InotifyWatcher::addRecursively(Root& root, const QString& directory, int* topWd)
{
    // The watch comes before the listing: a subfolder made in between is then either listed or
    // reported as an event, whereas the reverse order could miss it.
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(directory).constData(), eventMask);
    if (topWd)
        *topWd = wd;
    if (wd < 0) {
        // A folder gone between listing and watching is no failure; anything else is.
        if (errno == ENOENT || errno == ENOTDIR)
            return topWd == nullptr;
        if (!root.warned)
            qCWarning(lcWatcher) << "Cannot watch" << directory << ":" << std::strerror(errno);
        root.warned = true;
        return false;
    }
    // inotify returns the same descriptor for a folder it already watches, so after a rename
    // within the tree this replaces the old path.
    watches_.insert(wd, directory);
    // Symbolic links are not followed, so a link back up the tree cannot make this loop.
    const QFileInfoList subfolders = QDir(directory).entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    bool complete = true;
    for (const QFileInfo& subfolder : subfolders)
        complete = addRecursively(root, subfolder.filePath()) && complete;
    return complete;
}

void InotifyWatcher::recheck()
{
    bool missing = false;
    bool returned = false;
    for (Root& root : roots_) {
        if (root.wd >= 0)
            continue;
        if (attach(root))
            returned = true;
        else
            missing = true;
    }
    if (!missing)
        recheck_.stop();
    // What happened while the root was away is unknown, so the owner looks again.
    if (returned)
        Q_EMIT changed();
}

void InotifyWatcher::readPending()
{
    if (fd_ >= 0)
        readEvents();
}

void InotifyWatcher::readEvents()
{
    // Aligned for the cast below, and large enough for many events, since a read fails if the next
    // event does not fit.
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    bool lost = false;
    for (;;) {
        // The descriptor is non-blocking, so an emptied queue ends the loop instead of stalling
        // the thread.
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length: a 16-byte header with a padded name of 16 bytes moves the
            // offset from 0 to 32.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_IGNORED) {
                // The folder went away (deleted, or its drive unmounted); a root among them is
                // looked for again.
                watches_.remove(event->wd);
                for (Root& root : roots_) {
                    if (root.wd == event->wd) {
                        detach(root);
                        lost = true;
                    }
                }
                continue;
            }
            any = true;
            if (event->mask & IN_MOVE_SELF) {
                // A root moved away is no longer at its path, though inotify keeps following it.
                for (Root& root : roots_) {
                    if (root.wd == event->wd) {
                        // Removing the watches queues IN_IGNORED events of their own; the root's
                        // wd is -1 by then, so they match no root.
                        detach(root);
                        lost = true;
                    }
                }
                continue;
            }
            // inotify does not cover subfolders by itself, so a folder created or moved in needs
            // its own watches, down through whatever it already holds.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                event->len > 0) {
                const QString parent = watches_.value(event->wd);
                Root* root = parent.isEmpty() ? nullptr : rootOf(parent);
                if (root && !addRecursively(*root, parent + QLatin1Char('/') +
                                                       QFile::decodeName(event->name)))
                    root->complete = false;
            }
        }
    }
    // Starting a running QTimer begins its interval anew, so repeated losses would keep putting
    // off the recheck.
    if (lost && !recheck_.isActive())
        recheck_.start();
    if (any || lost)
        Q_EMIT changed();
}

} // namespace quillmere
