#pragma once

// Shared by the setup screens' tests: fresh preferences, a resources folder of the test's own
// (or none), the tokens' palette, and setup services that record what the desktop was asked,
// with a microphone permission the test sets.

#include "platform/MicrophoneAccess.h"
#include "platform/Preferences.h"
#include "support/Children.h"
#include "support/QtPrinters.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMTheme.h"
#include "ui/setup/AppResources.h"
#include "ui/setup/SetupServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace quillmere::test {

inline void PrintTo(const QUrl& url, std::ostream* out)
{
    *out << '<' << url.toString().toStdString() << '>';
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A microphone permission whose answer the test sets; a request answers from another thread,
// as the platform's does.
class FakeMicrophone : public MicrophoneAccess
{
public:
    MicAuthorization status() override { return current; }
    void request(QObject* context, std::function<void()> done) override
    {
        ++requests;
        QPointer<QObject> guard(context);
        std::thread([this, guard, done] {
            current = afterRequest;
            QMetaObject::invokeMethod(
                qApp,
                [guard, done] {
                    if (guard)
                        done();
                },
                Qt::QueuedConnection);
        }).detach();
    }

    std::atomic<MicAuthorization> current = MicAuthorization::authorized;
    MicAuthorization afterRequest = MicAuthorization::authorized;
    int requests = 0;
};

// What a screen asked of the desktop, and the answers the test gives.
struct SetupRecorder
{
    SetupServices setupServices()
    {
        SetupServices s;
        s.desktop.chooseFolder = [this](QString message,
                                        QString button) -> QCoro::Task<std::optional<QString>> {
            folderPanels << (message + QStringLiteral(" | ") + button);
            co_return folderAnswer;
        };
        s.desktop.chooseToOpen = [this](AppServices::OpenPanel panel) -> QCoro::Task<QList<QUrl>> {
            filePanels << panel.nameFilters.join(QStringLiteral(";;"));
            QList<QUrl> urls;
            for (const QString& file : std::as_const(filesAnswer))
                urls << QUrl::fromLocalFile(file);
            co_return urls;
        };
        s.desktop.openUrl = [this](const QUrl& url, std::function<void()> unopened) {
            opened << url;
            if (nothingOpens)
                unopened();
        };
        s.desktop.revealInFileManager = [this](const QString& path) { revealed << path; };
        s.desktop.quit = [this] { ++quits; };
        s.desktop.now = [this] { return now; };
        s.desktop.physicalMemory = physicalMemory;
        s.microphone = microphone;
        return s;
    }

    // Shows `widget` in a window of its own and waits until it is on screen and active.
    static void showWindow(QWidget* widget)
    {
        QMTheme::instance().attachWindow(widget);
        widget->show();
        widget->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget));
    }

    template <typename T = QAbstractButton> static T* child(const QObject* parent, const char* name)
    {
        auto* found = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QDateTime now = QDateTime(QDate(2026, 10, 19), QTime(14, 5, 9, 250), Qt::UTC);
    std::optional<QString> folderAnswer;
    QStringList filesAnswer;
    QStringList folderPanels;
    QStringList filePanels;
    QList<QUrl> opened;
    // The desktop answers every address with "nothing opened it".
    bool nothingOpens = false;
    QStringList revealed;
    int quits = 0;
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    quint64 physicalMemory = 8ULL << 30;
};

class SetupFixture : public ::testing::Test, public SetupRecorder
{
protected:
    void SetUp() override
    {
        Preferences::remove(QString());
        ScreenFixture::fixSuiteSettings();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        static int counter = 0;
        resources = testRoot() + QStringLiteral("/resources-%1").arg(++counter);
        QDir().mkpath(resources);
        AppResources::setDirectoryForTesting(resources);
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        AppResources::resetForTesting();
    }

    // A file among this test's resources, e.g. legal("terms.html").
    QString legal(const QString& name) const
    {
        return resources + QStringLiteral("/Legal/") + name;
    }
    void writeLegal(const QString& name, const QByteArray& bytes) { writeFile(legal(name), bytes); }

    QString resources;
};

} // namespace quillmere::test
