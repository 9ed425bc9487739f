#pragma once

#include "platform/calendar/EventStore.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;

namespace quillmere {

class ICalendarFile;
class InotifyWatcher;

// Calendars and reminders kept as iCalendar files in vdir folders, as vdirsyncer, khal and
// todoman keep them: one folder per calendar under a root, one .ics file per item. New
// reminders go to the root's "Reminders" folder. Parsed files are kept until their size,
// times or inode change; while a watcher on the root reports no change, the folders are not
// even listed again. Identifiers are found through an index of all files, never used as file
// names of existing items.
class VdirEventStore : public EventStore
{
    Q_OBJECT
public:
    struct Options
    {
        QString root = defaultRoot();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        int coalesceMilliseconds = 200; // changes within this time give one signal
    };

    explicit VdirEventStore(QObject* parent = nullptr);
    explicit VdirEventStore(Options options, QObject* parent = nullptr);
    ~VdirEventStore() override;

    // $QUILLMERE_CALENDARS_DIR, else "calendars" in the user's XDG data folder.
    static QString defaultRoot();
    static inline const QString remindersFolder = QStringLiteral("Reminders");
    // Larger files are skipped unread: a calendar item is a few kilobytes.
    static constexpr qint64 maxFileSize = 5 * 1024 * 1024;

    CalendarAuthorization authorizationStatus() const override;
    bool requestFullAccess() override;
    bool hasCalendars() override;
    QString location() const override { return root_; }

    QList<CalendarEvent> events(const QDateTime& start, const QDateTime& end) override;

    QString saveReminder(const ReminderDraft& draft) override;
    std::optional<CalendarItem> calendarItem(const QString& identifier) override;
    void setReminderCompleted(const QString& identifier, bool completed) override;

private:
    struct CachedFile
    {
        QByteArray stamp;                              // size, times and inode
        std::shared_ptr<const ICalendarFile> contents; // none when unreadable
    };

    // Whether the watcher vouches that nothing changed since the last scan.
    bool cacheIsCurrent();
    void scan();
    std::shared_ptr<const ICalendarFile> refreshed(const QString& path, const QString& calendar);
    QString pathOf(const QString& identifier);
    void startWatching();
    void onFilesChanged();

    Options options_;
    QString root_;
    QHash<QString, CachedFile> files_; // by path
    QStringList order_;                // paths in calendar and file-name order
    QHash<QString, QString> index_;    // identifier -> path
    bool indexed_ = false;
    bool dirty_ = true; // something changed on disk since the last scan
    bool linkedFolders_ = false;
    InotifyWatcher* watcher_ = nullptr;
    QTimer* coalesce_ = nullptr;
};

} // namespace quillmere
