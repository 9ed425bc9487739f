#pragma once

#include "records/CallSession.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>

namespace quillmere {

// The folders calls are recorded in, their start-up clean-up, and the migration of recordings
// kept by older versions. All operations but the start-up sweep's last step are synchronous;
// nothing here reports an error.
namespace SessionRecordingStore {

// "<Application Support>/Quillmere/session-recordings", created when missing.
QString rootDir();
// "<Application Support>/Quillmere/debug-recordings", created when missing.
QString debugDir();

// <root>/<UPPER-CASE UUID>, created (a failure is ignored); always returns its URL.
QUrl makeSessionDirectory(const QUuid& id);

// Removes the folder with everything in it; errors, a missing folder too, are ignored.
void deleteSessionDirectory(const QUrl& sessionDirectory);

// The start-up clean-up. Recording folders not in `keeping` (the folders of queued and
// processing meetings) are removed when a stored meeting refers to them (`storedFolders`, the
// folders of every loaded meeting); a folder no stored meeting refers to holds a call cut short
// by a crash and is moved to <debug>/RECOVERED-<name> (or RECOVERED-<name>-2 … when taken) for
// the application model to import, or removed when it holds no recording. This part is done
// when the call returns.
// Then orphaned auxiliary programs are stopped and this user's leftover temporary files and
// folders removed (another user's, under the same names, stay, and so does a folder locked by a
// run still working in it), once the programs are gone (without blocking: the task finishes
// then). When the root cannot be listed, nothing at all happens.
QCoro::Task<> sweepOrphanedSessions(QList<QUrl> keeping, QList<QUrl> storedFolders);

// Notes in a recovered folder the meeting it is about to be imported as. False (with the reason
// in `error`) when the note cannot be written: the folder is then not to be imported.
bool noteImportedMeeting(const QString& recoveredFolder, const QUuid& meetingID,
                         QString* error = nullptr);
// Renames a recovered folder whose note names `meetingID`: every "RECOVERED-" in its name becomes
// "IMPORTED-". A folder without that note keeps its name; a failed rename is ignored.
void markImported(const QString& recoveredFolder, const QUuid& meetingID);

// Deletes the imported folders whose meeting `processed` holds (a meeting that is done, or one
// just deleted). Until then a folder is the only copy of its call; a folder that names no
// meeting (an earlier version imported it) stays.
void removeImportedOriginals(const std::function<bool(const QUuid&)>& processed);

// A meeting for every kept folder of an older version that holds a transcript. Writes nothing.
QList<CallSession> migrateKeptRecordings();

// Deletes kept folders whose meeting is stored (`migratedFolders`) or which hold nothing worth
// keeping, and removes the audio of the others.
void removeKeptAudio(const QList<QUrl>& migratedFolders);

// The meeting id of a kept folder, derived from its name alone.
QUuid stableID(const QString& folderName);

// Orphans are re-parented to process 1 or to a subreaper such as the user's `systemd --user`.
// Tests replace the list of those adoptive parents (e.g. with their own pid as a subreaper).
void setAdoptiveParentsForTesting(std::function<QList<qint64>()> parents);

} // namespace SessionRecordingStore
} // namespace quillmere
