#include "platform/SingleInstance.h"

#include "support/Files.h"
#include "support/PulseTestServer.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

using namespace quillmere;
using namespace quillmere::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// The program itself, started over this test's XDG folders as a user would start it twice.
class QuillmereAppTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sound_ = startSoundServer().release();
        if (sound_)
            sound_->makeCurrent();
    }
    static void TearDownTestSuite()
    {
        delete sound_;
        sound_ = nullptr;
    }

    void SetUp() override
    {
#ifndef QUILLMERE_APP_PATH
        GTEST_SKIP() << "built without the application";
#endif
    }

    void TearDown() override
    {
        for (const auto& process : started_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // Over this test's XDG folders, or with `dataHome` as XDG_DATA_HOME; `differ` changes the
    // rest of its environment.
    QProcess& start(const QString& dataHome = {},
                    const std::function<void(QProcessEnvironment&)>& differ = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!dataHome.isEmpty())
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        if (differ)
            differ(environment);
        // Nothing from the network and no auxiliary programs: the start alone is looked at.
        const QString offline = testRoot() + QStringLiteral("/offline");
        QDir().mkpath(offline);
        environment.insert(QStringLiteral("QUILLMERE_RESOURCES_DIR"), offline);
        environment.insert(QStringLiteral("QUILLMERE_MODELS_MANIFEST_URL"),
                           QStringLiteral("file://") + offline + QStringLiteral("/models.json"));
        environment.insert(QStringLiteral("QUILLMERE_UPDATE_POLICY_URL"),
                           QStringLiteral("file://") + offline + QStringLiteral("/policy.json"));
        process->setProcessEnvironment(environment);
#ifdef QUILLMERE_APP_PATH
        process->start(QStringLiteral(QUILLMERE_APP_PATH), {});
#endif
        EXPECT_TRUE(process->waitForStarted());
        started_.push_back(std::move(process));
        return *started_.back();
    }

    // True once the copy running over the data folder answers a start; `running` is the copy
    // expected to be the one, which must not end meanwhile.
    static bool answers(const QProcess& running)
    {
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (running.state() != QProcess::Running)
                return false;
            if (const auto folder = SingleInstance::activateRunning(appDataRoot(), 1s))
                return *folder == appDataRoot();
        }
        return false;
    }

    // Every file and folder under the data folder with its size and time of change.
    static QStringList snapshot()
    {
        QStringList entries;
        QDirIterator it(appDataRoot(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries << QStringLiteral("%1 %2 %3")
                           .arg(info.filePath())
                           .arg(info.isDir() ? -1 : info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch());
        }
        entries.sort();
        return entries;
    }

    static PulseTestServer* sound_;
    std::vector<std::unique_ptr<QProcess>> started_;
};

PulseTestServer* QuillmereAppTest::sound_ = nullptr;

TEST_F(QuillmereAppTest, ASecondStartBringsTheRunningOneForwardAndEnds)
{
    QProcess& first = start();
    ASSERT_TRUE(answers(first)) << first.readAllStandardError().toStdString();
    // A call being recorded: its folder is known to no stored meeting yet, which a start that
    // owned the data folder would take for a crashed call.
    const QString call = appDataRoot() + QStringLiteral("/session-recordings/") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeFile(call + QStringLiteral("/you.wav"), QByteArray(48000, '\1'));
    writeFile(call + QStringLiteral("/them.wav"), QByteArray(48000, '\2'));
    const QStringList before = snapshot();

    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_THAT(second.readAllStandardError().toStdString(), HasSubstr("already running"));

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(QFileInfo::exists(call + QStringLiteral("/you.wav")));
    EXPECT_TRUE(answers(first));
}

TEST_F(QuillmereAppTest, AStartFromAnotherEnvironmentOverTheSameDataFolderEnds)
{
    // A shell from cron, sudo or an ssh session: no runtime folder in its environment, perhaps
    // another temporary folder, perhaps another place of the user's own altogether (the one
    // environment finds /run/user/<uid>, the other falls back to its temporary folder).
    const QString elsewhere = testRoot() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere + QStringLiteral("/tmp"));
    QDir().mkpath(elsewhere + QStringLiteral("/runtime"));
    QFile::setPermissions(elsewhere + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto withoutRuntime = [](QProcessEnvironment& environment) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    };
    const auto withOtherTemp = [&](QProcessEnvironment& environment) {
        withoutRuntime(environment);
        environment.insert(QStringLiteral("TMPDIR"), elsewhere + QStringLiteral("/tmp"));
    };
    const auto inOtherPlace = [&](QProcessEnvironment& environment) {
        withOtherTemp(environment);
        environment.insert(QStringLiteral("QUILLMERE_RUNTIME_DIR"),
                           elsewhere + QStringLiteral("/runtime"));
    };
    const struct
    {
        const char* why;
        std::function<void(QProcessEnvironment&)> differ;
    } cases[] = {
        {"without XDG_RUNTIME_DIR", withoutRuntime},
        {"with another temporary folder too", withOtherTemp},
        {"in another place of the user's own", inOtherPlace},
    };

    QProcess& first = start();
    ASSERT_TRUE(answers(first)) << first.readAllStandardError().toStdString();
    // A live transcription's temporary file, which a start's sweep would take for a leftover.
    const QString liveChunk = QDir::tempPath() + QStringLiteral("/quillmere-live-chunk-4711.wav");
    writeFile(liveChunk, QByteArray(32000, '\3'));
    const QStringList before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QProcess& second = start({}, c.differ);
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        const std::string said = second.readAllStandardError().toStdString();
        EXPECT_THAT(said, HasSubstr("already running"));
        EXPECT_THAT(said, HasSubstr(appDataRoot().toStdString()));

        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(QFileInfo::exists(liveChunk));
    }
    EXPECT_TRUE(answers(first));
}

TEST_F(QuillmereAppTest, ASecondStartFindsTheRunningOneOverADataFolderAtTheSocketNameLimit)
{
    // A data folder of 90 bytes, whose socket's name is one byte longer than a local socket
    // takes. The second start comes from another place of the user's own, so only the socket
    // beside the data folder can lead it to the running copy.
    const QString prefix = testRoot() + QStringLiteral("/h");
    const QString dataHome = prefix + QString(80 - QFile::encodeName(prefix).size(), u'd');
    const QString dataFolder = dataHome + QStringLiteral("/Quillmere");
    ASSERT_EQ(QFile::encodeName(dataFolder).size(), 90);
    QDir().mkpath(dataHome);
    const QString elsewhere = testRoot() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere + QStringLiteral("/runtime"));
    QFile::setPermissions(elsewhere + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess& first = start(dataHome);
    ASSERT_TRUE(waitUntil(
        [&] {
            return first.state() == QProcess::Running &&
                   SingleInstance::activateRunning(dataFolder, 1s) == dataFolder;
        },
        60000))
        << first.readAllStandardError().toStdString();

    QProcess& second = start(dataHome, [&](QProcessEnvironment& environment) {
        environment.insert(QStringLiteral("QUILLMERE_RUNTIME_DIR"),
                           elsewhere + QStringLiteral("/runtime"));
    });
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const std::string said = second.readAllStandardError().toStdString();
    EXPECT_THAT(said, HasSubstr("already running"));
    EXPECT_THAT(said, HasSubstr(dataFolder.toStdString()));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(QuillmereAppTest, AStartOverAnotherDataFolderEndsAndNamesTheRunningOnes)
{
    // What a start sweeps is the user's, not its data folder's: the temporary files of a live
    // transcription in progress.
    const QString liveChunk = QDir::tempPath() + QStringLiteral("/quillmere-live-chunk-4711.wav");
    const QString otherHome = testRoot() + QStringLiteral("/other-data");
    const struct
    {
        const char* why;
        bool lockCanBeTaken;
    } cases[] = {
        {"the running copy holds the lock", true},
        // A file system without locks, as far as the starts can tell.
        {"no start can take the lock", false},
    };
    const QString lock = SingleInstance::lockPath(SingleInstance::userPlace());
    const auto lockable = qScopeGuard([lock] { QDir().rmdir(lock); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.lockCanBeTaken) {
            QFile::remove(lock);
            ASSERT_TRUE(QDir().mkpath(lock));
        }
        QProcess& first = start();
        ASSERT_TRUE(answers(first)) << first.readAllStandardError().toStdString();
        writeFile(liveChunk, QByteArray(32000, '\3'));
        const QStringList before = snapshot();

        QProcess& second = start(otherHome);
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        const std::string said = second.readAllStandardError().toStdString();
        EXPECT_THAT(said, HasSubstr("already running"));
        EXPECT_THAT(said, HasSubstr(appDataRoot().toStdString()));

        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(QFileInfo::exists(liveChunk));
        EXPECT_TRUE(answers(first));
        if (!c.lockCanBeTaken) {
            QByteArray log;
            waitUntil([&] {
                log += first.readAllStandardError();
                return log.contains("cannot lock");
            });
            EXPECT_THAT(log.toStdString(), HasSubstr("cannot lock"));
        }

        ::kill(pid_t(first.processId()), SIGKILL);
        ASSERT_TRUE(first.waitForFinished());
    }
}

TEST_F(QuillmereAppTest, AKilledRunKeepsNoStartOut)
{
    QProcess& killed = start();
    ASSERT_TRUE(answers(killed));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished());
    // Its lock files and sockets are still there.
    for (const QString& place : {appDataRoot(), SingleInstance::userPlace()}) {
        ASSERT_TRUE(QFileInfo::exists(SingleInstance::lockPath(place)));
        ASSERT_TRUE(QFileInfo::exists(SingleInstance::serverName(place)));
    }

    QProcess& next = start();
    EXPECT_TRUE(answers(next)) << next.readAllStandardError().toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(QuillmereAppTest, OfTwoStartsAtOnceOneRuns)
{
    QProcess& one = start();
    QProcess& two = start();
    ASSERT_TRUE(waitUntil(
        [&] { return one.state() == QProcess::NotRunning || two.state() == QProcess::NotRunning; },
        30000));
    // Let a second leaver show itself, should there be one.
    waitUntil([] { return false; }, 1000);
    const bool oneRuns = one.state() == QProcess::Running;
    const bool twoRuns = two.state() == QProcess::Running;
    EXPECT_NE(oneRuns, twoRuns);
    EXPECT_TRUE(answers(oneRuns ? one : two));
}

} // namespace
