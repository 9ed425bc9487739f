#pragma once

// Shared by the meetings screens' tests: a real application model on a fresh data folder, a
// calendar folder of the test's own, meetings made to order, and a window to show a screen in.

#include "app/AppModelTestSupport.h"
#include "platform/calendar/VdirEventStore.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "runtime/SessionRecordingStore.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/MeetingListModel.h"

#include <QListView>
#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace quillmere::test {

// 2026-03-05 09:30 UTC, a Thursday.
inline constexpr double thursdayMorning = 794395800.0;

inline CallSession meetingWith(const CallSession::Status& status, const QString& title,
                               double startedAt = thursdayMorning)
{
    const QUuid id = QUuid::createUuid();
    const QUrl folder = SessionRecordingStore::makeSessionDirectory(id);
    CallSession session =
        CallSession::makeNew(id, folder, QUrl(folder.toString() + "/you.wav"),
                             QUrl(folder.toString() + "/them.wav"), false, startedAt);
    session.status = status;
    session.title = title;
    return session;
}

// The meetings list of a meetings screen, and the rows it shows.
inline QListView* meetingsList(const QWidget* screen)
{
    return child<QListView>(screen, "meetings.list");
}
inline MeetingListModel* meetingRows(const QWidget* screen)
{
    return qobject_cast<MeetingListModel*>(meetingsList(screen)->model());
}

inline QString meetingFile(const QUuid& id)
{
    return AppPaths::path(QStringLiteral("meetings/") + Json::fromUuid(id) + ".json");
}

class MeetingsFixture : public AppModelFixture, protected ScreenFixture
{
protected:
    MeetingsFixture() : ScreenFixture({720, 760}) {}

    static void SetUpTestSuite() { fixSuiteSettings(); }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        static int counter = 0;
        calendarRoot = testRoot() + QStringLiteral("/calendars-%1").arg(++counter);
        QDir(calendarRoot).removeRecursively();
    }

    // `adjust` may answer the model's panels (save, folder) for the test.
    std::unique_ptr<AppModel> makeScreenModel(const std::function<void(AppServices&)>& adjust = {})
    {
        AppServices services = this->services();
        if (adjust)
            adjust(services);
        services.makeEventStore = [this] {
            VdirEventStore::Options options;
            options.root = calendarRoot;
            options.coalesceMilliseconds = 50;
            return std::make_unique<VdirEventStore>(options);
        };
        return makeModel(std::move(services));
    }

    QString calendarRoot;
};

} // namespace quillmere::test
