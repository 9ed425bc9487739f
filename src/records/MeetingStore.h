#pragma once

#include "records/CallSession.h"

#include <QList>
#include <QString>

namespace quillmere {

// The meeting history on disk: one "<ID>.json" file per meeting in one folder. The store keeps
// no list of its own, only the bytes it last read or wrote per meeting, so that a sync after
// every edit rewrites just the meetings that changed. It never reports an error: an unreadable
// file is left out (and left on disk), a failed write keeps the previous file.
namespace MeetingStore {

// "<Quillmere data folder>/meetings".
QString directory();

// Every meeting file that decodes, oldest first (equal start times in file-name order).
QList<CallSession> load();

// Makes the folder agree with `meetings`, the complete current list: writes changed meetings
// (none while still being captured; pending ones without transcript and summary) and removes
// the files of meetings read or written in this run that are no longer listed.
void sync(const QList<CallSession>& meetings);

// Forgets what this run read and wrote, as a new run would.
void resetForTesting();

} // namespace MeetingStore
} // namespace quillmere
