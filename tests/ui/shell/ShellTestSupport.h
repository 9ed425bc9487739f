#pragma once

// Shared by the shell's widget tests: a model on a fresh data folder, shell services that record
// what the desktop was asked to do, first-run setups steered at this test's folders and a loopback
// model server, update objects steered at a loopback policy, and the preferences of a returning
// user.

#include "app/AppModelTestSupport.h"

#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "records/CallLanguages.h"
#include "runtime/BundledRuntime.h"
#include "runtime/FirstRunModelSetup.h"
#include "runtime/ModelDownloader.h"
#include "support/Await.h"
#include "support/Children.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModelFileServer.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMTheme.h"
#include "ui/shell/ShellServices.h"
#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <mutex>

namespace quillmere::test {

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The files first-run setup needs before it reports ready.
inline const QStringList essentialModels{"whisper-base.en.bin", "nomic-embed-v2.gguf",
                                         "ggml-large-v3.bin", "gemma4-e2b-q4.gguf"};

// A policy server whose reply a test sets, counting the package requests it gets.
class PolicyServer
{
public:
    PolicyServer()
    {
        http_.server().Get("/policy.json", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(policy_.toStdString(), "application/json");
        });
        http_.server().Get("/package.zip", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++packageRequests_;
            res.status = 404;
        });
        http_.start();
    }
    void setPolicy(const QJsonObject& policy)
    {
        std::lock_guard lock(mutex_);
        policy_ = QString::fromUtf8(QJsonDocument(policy).toJson());
    }
    int packageRequests() const
    {
        std::lock_guard lock(mutex_);
        return packageRequests_;
    }
    QString url(const QString& path) const { return http_.url(path); }

private:
    LoopbackHttpServer http_;
    mutable std::mutex mutex_;
    QString policy_ = QStringLiteral("{}");
    int packageRequests_ = 0;
};

class ShellFixture : public AppModelFixture
{
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        ScreenFixture::fixSuiteSettings();
        appDir = testRoot() + QStringLiteral("/app-%1/bin").arg(++counter_);
        QDir().mkpath(appDir);
        // An installed copy the updater may replace; a test sets another folder before the
        // manager is made.
        updateAppDir = testRoot() + QStringLiteral("/install-%1/Quillmere").arg(counter_);
        writeFile(updateAppDir + QStringLiteral("/app-info.json"),
                  R"({"identifier": "com.quillmere.app", "version": "1.0.0"})");
        writeFile(updateAppDir + QStringLiteral("/bin/quillmere"), "#!/bin/sh\n");
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        HttpClient::shared().clearConnectionCache();
        AppModelFixture::TearDown();
    }

    // A user who finished onboarding earlier and accepted `termsVersion` ("" for none), with
    // call languages stored unless `storeLanguages` is false.
    static void returningUser(const QString& termsVersion = QStringLiteral("1.1"),
                              bool storeLanguages = true)
    {
        Preferences::setInt(QStringLiteral("com.quillmere.onboardingCompletedVersion"), 1);
        if (!termsVersion.isEmpty())
            Preferences::setString(QStringLiteral("com.quillmere.acceptedTermsVersion"),
                                   termsVersion);
        if (storeLanguages)
            CallLanguages::setSelected({QStringLiteral("en")});
    }

    static void installModels(const QString& folder = BundledRuntime::modelsDirectory())
    {
        for (const QString& file : essentialModels)
            writeFile(folder + QLatin1Char('/') + file, "model");
    }

    // The models manifest listing every essential file as required.
    void serveEssentialModels()
    {
        QJsonArray list;
        for (const QString& file : essentialModels) {
            const qint64 size = 1000 + 10 * list.size();
            modelServer.addPatternFile(file, size);
            list.append(QJsonObject{{"file", file},
                                    {"url", modelServer.fileUrl(file)},
                                    {"bytes", size},
                                    {"sha256", ModelFileServer::patternSha256(size)},
                                    {"required", true}});
        }
        modelServer.setManifest(QJsonDocument(QJsonObject{{"models", list}}).toJson());
    }

    ShellServices shellServices()
    {
        ShellServices s = ShellServices::production();
        s.desktop.openUrl = [this](const QUrl& url, std::function<void()> unopened) {
            openedUrls << url;
            if (nothingOpens)
                unopened();
        };
        s.desktop.quit = [this] { ++quits; };
        s.desktop.now = [this] { return now(); };
        s.desktop.physicalMemory = 16ull << 30;
        s.refreshModelChoices = [this](AppModel& model) {
            ++refreshes;
            if (realServers)
                model.refreshModelChoices();
        };
        s.startServersIfNeeded = [this](AppModel& model) {
            ++serverStarts;
            if (realServers)
                model.startServersIfNeeded();
        };
        s.exportAllMeetings = [this](AppModel&) { ++exports; };
        s.makeFirstRunSetup = [this] {
            auto setup = std::make_unique<FirstRunModelSetup>();
            setup->setApplicationDir(appDir);
            setup->setRetryDelay(std::chrono::milliseconds(30));
            setup->setPhysicalMemory(8ull << 30);
            QObject::connect(
                setup.get(), &FirstRunModelSetup::downloaderCreated, [this](ModelDownloader* d) {
                    d->setManifestUrl(QUrl(modelServer.url("/manifest.json")));
                    d->setDelays({std::chrono::milliseconds(1), std::chrono::milliseconds(10),
                                  std::chrono::milliseconds(1)});
                    d->setFreeSpace([](const QString&) { return std::nullopt; });
                });
            return setup;
        };
        s.makeUpdateChecker = [this] {
            UpdateChecker::Environment environment;
            environment.isDevelopmentCopy = [] { return false; };
            environment.policyURL = QUrl(policy.url(QStringLiteral("/policy.json")));
            return std::make_unique<UpdateChecker>(environment);
        };
        s.makePendingUpdateManager = [this] {
            PendingUpdateManager::Environment environment;
            environment.isDevelopmentCopy = [] { return false; };
            environment.applicationDirectory = updateAppDir;
            return std::make_unique<PendingUpdateManager>(environment);
        };
        return s;
    }

    QString appDir;
    QString updateAppDir;
    ModelFileServer modelServer;
    PolicyServer policy;
    QList<QUrl> openedUrls;
    // The desktop answers every address with "nothing opened it".
    bool nothingOpens = false;
    int quits = 0;
    int refreshes = 0;
    int serverStarts = 0;
    int exports = 0;
    // The gate's start of the models reaches the model (and the stand-in programs).
    bool realServers = false;

private:
    static inline int counter_ = 0;
};

// The first visible top-level widget with this object name.
inline QWidget* topLevel(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            return w;
    return nullptr;
}

inline int visibleTopLevels(const QString& objectName)
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->objectName() == objectName && w->isVisible();
    return count;
}

} // namespace quillmere::test
