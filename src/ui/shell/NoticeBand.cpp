/*
 * Rebuilds the update notices from the model, the checker and the manager whenever one of them
 * reports a change: the signals schedule refresh(), which clears the rows and fills them again.
 * What must outlast a rebuild is therefore kept outside the rows: the dismissed failure and the
 * unopened release page in members, the dismissed newer-system note in Preferences, and a snooze
 * in the checker. NoticeLogic chooses the notice, its text and its action; the code here turns
 * that choice into widgets and handlers.
 */
#include "ui/shell/NoticeBand.h"

#include "app/AppModel.h"
#include "platform/Preferences.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/shell/ModelDownloadNotice.h"
#include "ui/shell/NoticeLogic.h"
#include "ui/shell/NoticeRow.h"

#include "update/OSVersion.h"
#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"
#include <QAbstractButton>
#include <QPointer>
#include <QVBoxLayout>

namespace quillmere {

using T = QMColor::Token;

NoticeBand::NoticeBand(AppModel& model, UpdateChecker& checker, PendingUpdateManager& manager,
                       ShellServices services, QWidget* parent)
    : QWidget(parent), model_(model), checker_(checker), manager_(manager),
      services_(std::move(services))
{
    setObjectName(QStringLiteral("notice.band"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The content of this row never changes, so it is filled once and refresh() only shows or
    // hides it.
    terms_ = new NoticeRow(T::accent, T::accentWash, this);
    terms_->setObjectName(QStringLiteral("notice.updatedTerms"));
    terms_->addSymbol(QStringLiteral("doc.text"));
    terms_->addText(QLatin1String(NoticeLogic::updatedTermsText));
    terms_->addTextButton(QStringLiteral("notice.updatedTerms.review"), tr("Review Terms"),
                          [this] { Q_EMIT reviewTermsRequested(); });
    terms_->addStretch();
    layout->addWidget(terms_);

    notInstalled_ = new NoticeRow(T::warning, T::warningWash, this);
    notInstalled_->setObjectName(QStringLiteral("notice.updateNotInstalled"));
    layout->addWidget(notInstalled_);

    update_ = new NoticeRow(T::accent, T::accentWash, this);
    update_->setObjectName(QStringLiteral("notice.update"));
    layout->addWidget(update_);

    // Listens to the downloader itself, so refresh() leaves it alone.
    download_ = new ModelDownloadNotice(model.modelDownloader(), this);
    layout->addWidget(download_);

    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model, &AppModel::updatedTermsPendingChanged, this, later);
    // A call matters to the update rows as well: while it lasts, a failed installation offers no
    // Install now, and a required update that is ready says it waits for the call to end.
    connect(&model, &AppModel::isCapturingChanged, this, later);
    connect(&checker, &UpdateChecker::statusChanged, this, later);
    connect(&checker, &UpdateChecker::needsNewerOSChanged, this, later);
    connect(&manager, &PendingUpdateManager::stateChanged, this, later);
    connect(&manager, &PendingUpdateManager::scheduledInstallTimeChanged, this, later);
    connect(&manager, &PendingUpdateManager::installFailureChanged, this, later);
    // Called directly, so the rows have their right state before any signal arrives.
    refresh();
}

void NoticeBand::refresh()
{
    terms_->setVisible(model_.updatedTermsPending());
    refreshInstallFailure();
    refreshUpdateStatus();
}

void NoticeBand::refreshInstallFailure()
{
    notInstalled_->clear();
    const auto failure = manager_.installFailure();
    // Dismissal goes by the sentence: the same failure stays hidden, while one with another
    // sentence shows again. The member is not stored, so a new band starts with nothing dismissed.
    if (!failure || failure->sentence == dismissedFailure_) {
        notInstalled_->setVisible(false);
        return;
    }
    notInstalled_->addSymbol(QStringLiteral("exclamationmark.triangle.fill"));
    notInstalled_->addText(failure->sentence)
        ->setObjectName(QStringLiteral("notice.updateNotInstalled.text"));
    // No schedule installs that version again: only the user does, from here, and never
    // during a call.
    if (manager_.canRetryInstallation() && !model_.isCapturing())
        notInstalled_->addTextButton(QStringLiteral("notice.updateNotInstalled.install"),
                                     tr("Install now"), [this] { manager_.retryInstallation(); });
    notInstalled_->addStretch();
    // The handler keeps its own copy of the sentence, so what is dismissed is the failure the user
    // read, even if the manager has a different one by then.
    notInstalled_->addDismiss(QStringLiteral("notice.updateNotInstalled.dismiss"), QString(),
                              [this, sentence = failure->sentence] {
                                  dismissedFailure_ = sentence;
                                  refresh();
                              });
    notInstalled_->setVisible(true);
}

void NoticeBand::refreshUpdateStatus()
{
    const QString dismissed =
        Preferences::stringValue(QLatin1String(NoticeLogic::dismissedNewerOSKey))
            .value_or(QString());
    const auto notice = NoticeLogic::choose(checker_.status(), checker_.isSnoozed(),
                                            checker_.needsNewerOS(), dismissed);
    update_->clear();
    switch (notice.kind) {
    // Returns at once, as the common end of the function makes the row visible.
    case NoticeLogic::UpdateNotice::Kind::none:
        update_->setVisible(false);
        return;
    case NoticeLogic::UpdateNotice::Kind::update:
        fillUpdateNotice(notice.latestVersion, notice.releaseURL, notice.dismissible);
        break;
    case NoticeLogic::UpdateNotice::Kind::newerOS: {
        // The row may last have shown a required update in other colors, so each kind of notice
        // sets its own.
        update_->setColors(T::accent, T::accentWash);
        update_->addSymbol(QStringLiteral("info.circle.fill"));
        update_->addText(NoticeLogic::newerOSText(notice.newerOS, NoticeLogic::systemName(),
                                                  OSVersion::current().display()));
        update_->addStretch();
        // Stored in Preferences, so this dismissal outlives the application's run. It is tied to
        // the version: a note about a later release shows again.
        const QString version = notice.newerOS.version;
        update_->addDismiss(QStringLiteral("notice.update.dismiss"), QString(), [this, version] {
            Preferences::setString(QLatin1String(NoticeLogic::dismissedNewerOSKey), version);
            refresh();
        });
        break;
    }
    }
    update_->setVisible(true);
}

// dismissible separates an optional update from a required one. The optional one gets the accent
// colors and a "Remind me later" button; the required one gets the live colors and, in place of
// that button, a way to export the meetings.
void NoticeBand::fillUpdateNotice(const QString& version, const QString& releaseURL,
                                  bool dismissible)
{
    using Action = NoticeLogic::Body::Action;
    update_->setColors(dismissible ? T::accent : T::live,
                       dismissible ? T::accentWash : T::liveWash);
    update_->addSymbol(QStringLiteral("arrow.down.circle.fill"));

    // The clock can be supplied by the services; without one the system's time is used. It decides
    // how the install time is worded.
    const QDateTime now =
        services_.desktop.now ? services_.desktop.now() : QDateTime::currentDateTime();
    const auto body =
        NoticeLogic::body(manager_.state().kind, version, dismissible, model_.isCapturing(),
                          NoticeLogic::installTimeText(manager_.scheduledInstallTime(), now));
    NoticeRow* items = update_->addBodyRow();
    items->setObjectName(QStringLiteral("notice.update.body"));
    items->addText(body.text)->setObjectName(QStringLiteral("notice.update.text"));
    switch (body.action) {
    case Action::none:
        break;
    case Action::changeAndInstallNow:
        items->addTextButton(QStringLiteral("notice.update.change"), tr("Change"),
                             [this] { Q_EMIT rescheduleRequested(); });
        items->addTextButton(QStringLiteral("notice.update.installNow"), tr("Install now"),
                             [this] { manager_.checkIfTimeToApply(true); });
        break;
    case Action::installCompatibleButton:
        items->addTextButton(QStringLiteral("notice.update.installCompatible"),
                             tr("Install compatible update"),
                             [this] { manager_.checkIfTimeToApply(true); });
        break;
    case Action::getItLink:
        // This link and the one below open the same release page and differ only in key and label.
        addLink(items, QStringLiteral("notice.update.getIt"), tr("Get it"), releaseURL);
        break;
    case Action::installCompatibleLink:
        addLink(items, QStringLiteral("notice.update.installCompatibleLink"),
                tr("Install compatible update"), releaseURL);
        break;
    }

    if (!dismissible)
        update_->addTextButton(QStringLiteral("notice.update.export"), tr("Export meetings"),
                               [this] {
                                   if (services_.exportAllMeetings)
                                       services_.exportAllMeetings(model_);
                               });
    update_->addStretch();
    if (dismissible)
        update_->addDismiss(QStringLiteral("notice.update.dismiss"), tr("Remind me later"), [this] {
            // After the snooze, refresh() finds the optional update snoozed, so the row turns to
            // the newer-system note if one is due, or hides.
            checker_.snooze();
            refresh();
        });
}

void NoticeBand::addLink(NoticeRow* row, const QString& key, const QString& text,
                         const QString& url)
{
    // A release page that is not a web address gives a link without a target: it shows as
    // text and does nothing when pressed.
    const QUrl target(url, QUrl::StrictMode);
    // Only web addresses pass, so a file or mailto address gets no target. QUrl keeps the scheme
    // in lower case, so "HTTPS" matches as well.
    const bool usable = target.isValid() && (target.scheme() == QLatin1String("https") ||
                                             target.scheme() == QLatin1String("http"));
    auto* link = row->addTextButton(
        key, text,
        [this, target, usable] {
            if (!usable || !services_.desktop.openUrl)
                return;
            // A new try takes back the sentence about the last one.
            if (unopenedRelease_) {
                unopenedRelease_.reset();
                refreshLater_.schedule();
            }
            // The callback can outlive the band, hence the QPointer. It records the page instead
            // of adding text to the row, because the next rebuild would wipe that text; addLink
            // reads the record when it fills the row again.
            services_.desktop.openUrl(target, [band = QPointer<NoticeBand>(this), target] {
                if (!band)
                    return;
                band->unopenedRelease_ = target;
                band->refreshLater_.schedule();
            });
        },
        true);
    // Compared with this link's own target, so a failure to open one release page is not said of
    // another. With nothing recorded the comparison is false.
    if (usable && unopenedRelease_ == target)
        row->addText(QMUnopenedLine::textFor(target))
            ->setObjectName(QStringLiteral("notice.update.unopened"));
    link->setEnabled(usable);
    if (usable)
        link->setToolTip(target.toString());
}

} // namespace quillmere
