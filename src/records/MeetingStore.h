#pragma once

#include "records/CallSession.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>

namespace quillmere {

// The meeting history on disk: one "<ID>.json" file per meeting in one folder. The store keeps
// no list of its own, only what it last read or wrote per meeting, so that a sync after every
// edit rewrites just the meetings that changed. It never reports an error: an unreadable file is
// left out (and left on disk), a failed write keeps the previous file. One object per folder,
// owned by the application; a new object starts as a new run would. Files are read and meetings
// encoded on the thread pool; the calls themselves return only when all is done.
class MeetingStore
{
public:
    // The store of the default folder, found anew at each use.
    MeetingStore() = default;
    explicit MeetingStore(QString directory);
    MeetingStore(MeetingStore&&) = default;
    MeetingStore& operator=(MeetingStore&&) = default;
    MeetingStore(const MeetingStore&) = delete;
    MeetingStore& operator=(const MeetingStore&) = delete;

    // "<Quillmere data folder>/meetings"; throws AppPathsError when there is no data folder.
    static QString defaultDirectory();
    // The folder this store reads and writes; throws as defaultDirectory() does.
    QString directory() const;

    // Every meeting file that decodes, oldest first (equal start times in file-name order).
    QList<CallSession> load();

    // Makes the folder agree with `meetings`, the complete current list: writes changed
    // meetings (none while still being captured; pending ones without transcript and summary)
    // and removes the files of meetings read or written by this store that are no longer listed.
    void sync(const QList<CallSession>& meetings);

    // Whether the meeting's file holds `meeting` as it is: true once a sync wrote it (or found
    // its file already holding it), false while its last write failed or before any sync saw it.
    // What hangs on the file being whole (the call's own recording) waits for this.
    bool isSaved(const CallSession& meeting) const;

private:
    // SHA-256 of a file's bytes: what the store remembers of each file instead of the bytes.
    using Digest = std::array<unsigned char, 32>;

    QString directory_; // empty for the default folder
    // The digest of the exact bytes last read from or written to each meeting's file.
    QHash<QUuid, Digest> written_;
    // The meeting as last handed to sync() when its file was found to hold its encoding. The
    // copy shares its text and lists with the caller's, so it costs little memory, and a meeting
    // that still shares them is unchanged without being encoded again.
    QHash<QUuid, CallSession> synced_;
};

} // namespace quillmere
