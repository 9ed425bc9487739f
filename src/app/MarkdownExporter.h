#pragma once

#include "platform/UserFacingError.h"
#include "records/CallSession.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quillmere {

// A failed write of a meeting export; the message is the system's reason.
class MeetingExportError : public UserFacingError
{
public:
    enum class Kind { writeFailed };
    explicit MeetingExportError(const QString& reason) : UserFacingError(reason) {}
    Kind kind() const { return Kind::writeFailed; }
};

// Finished meetings as Markdown files: the text of one meeting, its file name, and the export
// of a list into a folder.
namespace MarkdownExporter {

// The names the header shows; absent ones are left out.
struct Names
{
    std::optional<QString> account;
    std::optional<QString> contact;
};

// The text: title, header lines, summary, action items, facts, notes and transcript.
QString meetingMarkdown(const CallSession& session, const Names& names);
// "yyyy-MM-dd HHmm <title part>.md" in local time.
QString meetingFileName(const CallSession& session);
// The start time in the locale's long date and short time styles, e.g. "March 5, 2026 at 9:30 AM".
QString longDateShortTime(double startedAt);
// "[M:SS]": whole minutes of any size, seconds of two digits, from the start truncated.
QString timeStamp(double start);

// Writes every done or failed meeting into `folder` (names made unique within this export by
// " 2", " 3" … before ".md"), atomically and as UTF-8. Returns the count; when a write fails,
// the others are still written and MeetingExportError then names each failed file with its
// reason.
int exportMeetings(const QString& folder, const QList<CallSession>& sessions,
                   const std::function<Names(const CallSession&)>& names);

} // namespace MarkdownExporter
} // namespace quillmere
