#pragma once

#include <QString>
#include <QUuid>

namespace quillmere {

class AppModel;

// The meeting edits the meetings screens make, in one place so the screens do not care how the
// model carries them out. Unknown meetings change nothing.
namespace MeetingEdits {

// The title is stored trimmed; the notes as typed.
void renameMeeting(AppModel& model, const QUuid& sessionID, const QString& title);
void updateNotes(AppModel& model, const QUuid& sessionID, const QString& notes);
// Only a done or failed meeting goes, with its recording folder.
void deleteMeeting(AppModel& model, const QUuid& sessionID);

} // namespace MeetingEdits
} // namespace quillmere
