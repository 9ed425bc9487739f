#pragma once

// Shared by the application-model tests: a fresh data folder and preferences per test, free
// loopback ports for the model's servers, a settable wall clock, and ways to reach the model's
// hooks that the running application reaches through its services.

#include "app/AppModel.h"

#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "postcall/PostCallProcessor.h"
#include "records/MeetingStore.h"
#include "runtime/BackgroundSubprocesses.h"

#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillmere::test {

// Asks the model a question without waiting for it; `answered` is set once the answer came.
inline void askWithoutWaiting(AppModel& model, const QString& question, bool& answered)
{
    [](AppModel& model, QString question, bool& answered) -> QCoro::Task<void> {
        auto asking = model.query(question, std::nullopt, false, {});
        co_await std::move(asking);
        answered = true;
    }(model, question, answered);
}

// The application's quit, as the will-terminate notification runs it.
inline void quit(AppModel& model)
{
    QMetaObject::invokeMethod(&model, "applicationWillTerminate", Qt::DirectConnection);
}

class AppModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(AppPaths::root()).removeRecursively();
        Preferences::remove(QString());
        BackgroundSubprocesses::clearHalt();
    }
    void TearDown() override { BackgroundSubprocesses::clearHalt(); }

    // The wall clock runs by itself until a test sets it.
    QDateTime now() const { return clock_ ? *clock_ : QDateTime::currentDateTime(); }
    void setNow(const QDateTime& time) { clock_ = time; }

    // One free port per server role for this test.
    int port(int base)
    {
        if (!ports_.contains(base))
            ports_[base] = freePort();
        return ports_[base];
    }

    AppServices services()
    {
        AppServices services = AppServices::production();
        services.now = [this] { return now(); };
        services.port = [this](int base) { return port(base); };
        services.handleTerminationSignals = false;
        services.quit = [] {};
        return services;
    }

    std::unique_ptr<AppModel> makeModel() { return makeModel(services()); }
    std::unique_ptr<AppModel> makeModel(AppServices services)
    {
        return std::make_unique<AppModel>(std::move(services));
    }

private:
    std::optional<QDateTime> clock_;
    QMap<int, int> ports_;
};

} // namespace quillmere::test
