#include "ui/meetings/MeetingEdits.h"

#include "app/AppModel.h"
#include "runtime/SessionRecordingStore.h"
#include "ui/meetings/MeetingsListLogic.h"

#include <QDir>
#include <QFileInfo>

namespace quillmere::MeetingEdits {

namespace {

qsizetype indexOf(const QList<CallSession>& sessions, const QUuid& id)
{
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (sessions.at(i).id == id)
            return i;
    }
    return -1;
}

// The folder comes from the meeting's file; only a folder of the recordings root is removed, so
// a damaged file cannot point the removal at anything else.
bool isRecordingFolder(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return false;
    const QFileInfo info(folder.toLocalFile());
    const QString root = QFileInfo(SessionRecordingStore::rootDir()).canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !root.isEmpty() && parent == root && !info.isSymLink() &&
           info.fileName() != QLatin1String("..") && info.fileName() != QLatin1String(".");
}

} // namespace

void renameMeeting(AppModel& model, const QUuid& sessionID, const QString& title)
{
    QList<CallSession> sessions = model.callSessions();
    const qsizetype i = indexOf(sessions, sessionID);
    if (i < 0)
        return;
    sessions[i].title = title.trimmed();
    model.setCallSessions(sessions);
}

void updateNotes(AppModel& model, const QUuid& sessionID, const QString& notes)
{
    QList<CallSession> sessions = model.callSessions();
    const qsizetype i = indexOf(sessions, sessionID);
    if (i < 0)
        return;
    sessions[i].notes = notes;
    model.setCallSessions(sessions);
}

void deleteMeeting(AppModel& model, const QUuid& sessionID)
{
    QList<CallSession> sessions = model.callSessions();
    const qsizetype i = indexOf(sessions, sessionID);
    if (i < 0 || !MeetingsListLogic::isFinished(sessions.at(i).status))
        return;
    const QUrl folder = sessions.takeAt(i).sessionDirectory;
    model.setCallSessions(sessions);
    if (isRecordingFolder(folder))
        SessionRecordingStore::deleteSessionDirectory(folder);
}

} // namespace quillmere::MeetingEdits
