#include "platform/InotifyWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace quillmere {

namespace {

constexpr uint32_t eventMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_DONT_FOLLOW | IN_ONLYDIR;

} // namespace

InotifyWatcher::InotifyWatcher(QObject* parent) : QObject(parent) {}

InotifyWatcher::~InotifyWatcher()
{
    clear();
}

void InotifyWatcher::clear()
{
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    watches_.clear();
}

void InotifyWatcher::watch(const QStringList& roots)
{
    clear();
    if (roots.isEmpty())
        return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
    for (const QString& root : roots)
        addRecursively(root);
}

void InotifyWatcher::addRecursively(const QString& directory)
{
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(directory).constData(), eventMask);
    if (wd < 0)
        return;
    watches_.insert(wd, directory);
    // Symbolic links are not followed, so a link back up the tree cannot make this loop.
    const QFileInfoList subfolders = QDir(directory).entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& subfolder : subfolders)
        addRecursively(subfolder.filePath());
}

void InotifyWatcher::readPending()
{
    if (fd_ >= 0)
        readEvents();
}

void InotifyWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_IGNORED) {
                watches_.remove(event->wd);
                continue;
            }
            any = true;
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                event->len > 0) {
                const QString parent = watches_.value(event->wd);
                if (!parent.isEmpty())
                    addRecursively(parent + QLatin1Char('/') + QFile::decodeName(event->name));
            }
        }
    }
    if (any)
        Q_EMIT changed();
}

} // namespace quillmere
