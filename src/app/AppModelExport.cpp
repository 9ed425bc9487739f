// The application model's Markdown export of finished meetings.
#include "app/AppModel.h"

#include "app/MarkdownExporter.h"
#include "records/AccountStore.h"

#include <QPointer>

namespace quillmere {

namespace {

constexpr char exportMeetingsFailedPrefix[] = "Couldn't export meetings: ";
constexpr char exportPanelMessage[] =
    "Choose a folder for your meetings. Each meeting is saved as a Markdown file.";
constexpr char exportPanelButton[] = "Export Here";

// Looks the names up in the store at the time of export, so a renamed account appears under its
// current name. Where the store finds nothing, the name keeps its default.
MarkdownExporter::Names namesOf(const AccountStore& store, const CallSession& session)
{
    MarkdownExporter::Names names;
    if (const auto account = store.account(session.accountID))
        names.account = account->name;
    if (const auto contact = store.contact(session.contactID))
        names.contact = contact->name;
    return names;
}

} // namespace

QString AppModel::meetingMarkdown(const CallSession& session) const
{
    return MarkdownExporter::meetingMarkdown(session, namesOf(*accountStore_, session));
}

QString AppModel::meetingFileName(const CallSession& session)
{
    return MarkdownExporter::meetingFileName(session);
}

// Hands over the whole list and a callback that supplies the names for each meeting. A
// MeetingExportError passes through to the caller.
int AppModel::exportMeetings(const QString& folder)
{
    return MarkdownExporter::exportMeetings(
        folder, callSessions_,
        [this](const CallSession& session) { return namesOf(*accountStore_, session); });
}

// Asks for a folder, exports into it and then shows it. Without a folder chooser in the services
// it does nothing.
QCoro::Task<void> AppModel::exportAllMeetingsWithPanel()
{
    if (!services_.chooseFolder)
        co_return;
    QPointer<AppModel> self(this);
    auto choosing = services_.chooseFolder(QString::fromUtf8(exportPanelMessage),
                                           QString::fromUtf8(exportPanelButton));
    const std::optional<QString> folder = co_await std::move(choosing);
    // The model may be gone by the time the panel closes. No folder ends the export without an
    // error.
    if (!self || !folder)
        co_return;
    try {
        exportMeetings(*folder);
    } catch (const MeetingExportError& error) {
        setCaptureError(QString::fromUtf8(exportMeetingsFailedPrefix) + error.message());
        co_return;
    }
    // Reached only after a successful export, and skipped where the service is not provided.
    if (services_.revealInFileManager)
        services_.revealInFileManager(*folder);
}

} // namespace quillmere
