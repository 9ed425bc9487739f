#pragma once

// Shared by the meetings screens' tests: a real application model on a fresh data folder, a
// calendar folder of the test's own, meetings made to order, and a window to show a screen in.

#include "app/AppModelTestSupport.h"
#include "platform/calendar/VdirEventStore.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "runtime/SessionRecordingStore.h"
#include "support/Screenshot.h"
#include "ui/design/QMTheme.h"

#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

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

inline QString meetingFile(const QUuid& id)
{
    return AppPaths::path(QStringLiteral("meetings/") + Json::fromUuid(id) + ".json");
}

class MeetingsFixture : public AppModelFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Dates are checked word for word: one locale and one zone for every run.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QMTheme::install();
        QMTheme::instance().setForcedAppearance(Appearance::light);
    }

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

    // Shows `screen` in a window of the given size, laid out and painted.
    void show(QWidget* screen, QSize size = {720, 760})
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        QMTheme::instance().attachWindow(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->resize(size);
        window->show();
        settle();
    }

    // Lets queued refreshes and deferred scrolls run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The shown window's child of that object name, and whether it is visible.
    template <typename T> T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    bool shown(const QString& name) const
    {
        auto* widget = child<QWidget>(name);
        return widget && widget->isVisible();
    }

    QString calendarRoot;
    std::unique_ptr<QWidget> window;
};

} // namespace quillmere::test
