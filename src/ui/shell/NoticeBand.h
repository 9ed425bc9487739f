#pragma once

#include "ui/design/CoalescedRefresh.h"
#include "ui/shell/ShellServices.h"

#include <QUrl>
#include <QWidget>

#include <optional>

namespace quillmere {

class AppModel;
class ModelDownloadNotice;
class NoticeRow;
class PendingUpdateManager;
class UpdateChecker;

// The notices above the main window's screens, stacked without spacing: the updated terms, an
// update that could not be installed, the update status (or the newer-system note), and the
// background model download. A notice with nothing to say takes no space.
class NoticeBand : public QWidget
{
    Q_OBJECT
public:
    NoticeBand(AppModel& model, UpdateChecker& checker, PendingUpdateManager& manager,
               ShellServices services, QWidget* parent = nullptr);

    // Recomputes the notices from their sources.
    void refresh();

Q_SIGNALS:
    // "Review Terms": the gate shows the updated terms again.
    void reviewTermsRequested();
    // "Change": the install-time sheet opens.
    void rescheduleRequested();

private:
    void refreshInstallFailure();
    void refreshUpdateStatus();
    void fillUpdateNotice(const QString& version, const QString& releaseURL, bool dismissible);
    void addLink(NoticeRow* row, const QString& key, const QString& text, const QString& url);

    AppModel& model_;
    UpdateChecker& checker_;
    PendingUpdateManager& manager_;
    ShellServices services_;
    NoticeRow* terms_;
    NoticeRow* notInstalled_;
    NoticeRow* update_;
    ModelDownloadNotice* download_;
    // The install failure the user dismissed; it shows again only when it changes.
    QString dismissedFailure_;
    // The release page nothing on this computer opened, said after its link until the next try.
    std::optional<QUrl> unopenedRelease_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
