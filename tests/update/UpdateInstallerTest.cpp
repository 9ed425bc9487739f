#include "update/UpdateInstaller.h"

#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace quillmere;

namespace {

// Every entry below `folder` by relative path: its kind, permissions and content.
std::map<QString, QString> snapshot(const QString& folder)
{
    std::map<QString, QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString kind = info.isSymLink() ? "link " + info.symLinkTarget()
                             : info.isDir()
                                 ? QString("folder")
                                 : "file " + QString::fromUtf8(test::readFile(info.filePath()));
        entries[QDir(folder).relativeFilePath(info.filePath())] =
            kind + QString(" %1").arg(info.permissions().toInt(), 0, 16);
    }
    return entries;
}

// A folder where this user may write and run programs, on another file system than the test's
// own folder (which holds the staged copy); empty when there is none.
QString otherFileSystem()
{
    const auto device = [](const QString& path) -> std::optional<dev_t> {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return info.st_dev;
    };
    const auto own = device(test::testRoot());
    const QString candidates[] = {"/dev/shm", QString("/run/user/%1").arg(::getuid()), "/var/tmp",
                                  "/tmp"};
    for (const QString& candidate : candidates) {
        const QByteArray path = QFile::encodeName(candidate);
        struct statvfs volume
        {
        };
        const auto there = device(candidate);
        if (own && there && *there != *own && ::access(path.constData(), W_OK | X_OK) == 0 &&
            ::statvfs(path.constData(), &volume) == 0 && (volume.f_flag & ST_NOEXEC) == 0)
            return candidate;
    }
    return {};
}

class UpdateInstallerTest;
using Arrangement = std::function<void(UpdateInstallerTest&)>;

class UpdateInstallerTest : public ::testing::Test
{
public: // the cases' set-ups work on the fixture
    // A folder of its own for each case. With `appsFolder`, the installed copy's parent lies
    // there, group-shared: new folders made in it take its set-group-ID bit.
    void fresh(const QString& appsFolder = {})
    {
        static int count = 0;
        elsewhere.reset();
        root = test::testRoot() + QString("/installer-%1").arg(++count);
        // Spaces, quotes, a dollar sign and a backslash: the script must take each literally.
        const QString parentName = "Apps \"odd\" 'it''s' $HOME \\ `x`";
        parent = root + "/" + parentName;
        if (!appsFolder.isEmpty()) {
            elsewhere = std::make_unique<QTemporaryDir>(appsFolder + "/quillmere-installer-XXXXXX");
            ASSERT_TRUE(elsewhere->isValid());
            parent = elsewhere->path() + "/" + parentName;
            QDir().mkpath(parent);
            ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 02775), 0);
        }
        app = parent + "/Quillmere";
        staged = root + "/data/pending-update/extracted-2.0/Quillmere";
        note = root + "/data/update-not-installed";
        started = root + "/started";
        tools = root + "/tools";
        QDir().mkpath(root + "/data");
        // Nothing to wait for: no app is quitting here.
        writeTool("sleep", "#!/bin/sh\nexit 0\n");
    }

    // An application folder of `version` whose program records which version started.
    void makeCopy(const QString& folder, const QString& version)
    {
        test::writeFile(folder + "/app-info.json",
                        "{\"identifier\": \"com.quillmere.app\", \"version\": \"" +
                            version.toUtf8() + "\"}");
        test::writeFile(folder + "/lib/resources.dat", "resources of " + version.toUtf8());
        QFile::link("resources.dat", folder + "/lib/current");
        writeExecutable(folder + "/bin/quillmere", "#!/bin/sh\necho " + version.toUtf8() +
                                                       " >> \"" + QFile::encodeName(started) +
                                                       "\"\n");
    }
    void makeRuntime(const QString& folder, const QByteArray& programs)
    {
        writeExecutable(folder + "/share/quillmere/runtime/bin/whisper-cli", programs);
        test::writeFile(folder + "/share/quillmere/runtime/vad/silero_vad.onnx", "vad model");
    }
    void writeExecutable(const QString& path, const QByteArray& text)
    {
        test::writeFile(path, text);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
    }
    // A program the script finds before the system's own.
    void writeTool(const QString& name, const QByteArray& text)
    {
        writeExecutable(tools + "/" + name, text);
    }
    // An `mv` that runs `before` (with $src and $dst set; exiting stops it) ahead of the real one.
    void wrapMove(const QByteArray& before)
    {
        const QString real = QStandardPaths::findExecutable("mv");
        ASSERT_FALSE(real.isEmpty());
        writeTool("mv", "#!/bin/bash\nsrc=${@: -2:1}\ndst=${@: -1}\n" + before + "\nexec \"" +
                            QFile::encodeName(real) + "\" \"$@\"\n");
    }

    // Writes the script, runs it as the app would and waits for it; its exit status.
    int install()
    {
        const QString script = root + "/quillmere-apply-update-1234.sh";
        test::writeFile(
            script,
            UpdateInstaller::scriptText({app, staged, script, note, "2.0", "1234"}).toUtf8());
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", tools + ":" + environment.value("PATH"));
        environment.insert("TEST_APP", app);
        environment.insert("TEST_STAGED", staged);
        environment.insert("TEST_ROOT", root);
        bash.setProcessEnvironment(environment);
        bash.start("/bin/bash", {script});
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_FALSE(QFile::exists(script));
        return bash.exitCode();
    }

    // The versions started so far, once one has.
    QByteArray startedVersions()
    {
        test::waitUntil([&] { return test::readFile(started).contains('\n'); }, 10000);
        return test::readFile(started);
    }

    QStringList beside() const
    {
        return QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Installs 2.0 over 1.0 after `arrange`, which makes `step` fail: the installed copy is as
    // it was, starts again and its next start learns which update failed at which step; nothing
    // of the new copy is left beside it.
    void expectFailureAt(const QByteArray& step, const Arrangement& arrange,
                         const QString& appsFolder = {})
    {
        fresh(appsFolder);
        makeCopy(app, "1.0");
        makeRuntime(app, "installed programs");
        makeCopy(staged, "2.0");
        arrange(*this);
        const auto before = snapshot(app);

        EXPECT_NE(install(), 0);
        EXPECT_EQ(startedVersions(), "1.0\n");
        EXPECT_EQ(snapshot(app), before);
        EXPECT_EQ(beside(), QStringList{"Quillmere"});
        EXPECT_EQ(test::readFile(note), "2.0\n" + step + "\n");
    }

    QString root, parent, app, staged, note, started, tools;
    std::unique_ptr<QTemporaryDir> elsewhere;
};

// A move that delivers the new copy whole but for one change, made by `change` inside it ($dst).
Arrangement deliveredWith(const QByteArray& change)
{
    return [change](UpdateInstallerTest& t) {
        t.wrapMove(R"([ "$src" = "$TEST_STAGED" ] && { cp -a "$src" "$dst" && )" + change +
                   "; exit 0; }");
    };
}

// What the check beside the installed copy catches: each a copy that would not run as staged.
const struct
{
    const char* why;
    Arrangement arrange;
} incompleteCopies[] = {
    {"a file cut short", deliveredWith(R"(: > "$dst/lib/resources.dat")")},
    {"a file missing", deliveredWith(R"(rm "$dst/lib/resources.dat")")},
    {"the program's execute bit lost", deliveredWith(R"(chmod a-x "$dst/bin/quillmere")")},
    {"a folder's search bit for others lost", deliveredWith(R"(chmod o-x "$dst/lib")")},
    {"a link pointing elsewhere", deliveredWith(R"(ln -sfn app-info.json "$dst/lib/current")")},
};

} // namespace

TEST_F(UpdateInstallerTest, SwapsInTheNewCopyKeepingTheInstalledModelPrograms)
{
    const struct
    {
        const char* why;
        std::function<void(UpdateInstallerTest&)> arrangeUpdate;
        QByteArray expectedPrograms;
    } cases[] = {
        {"the update has no runtime folder", [](UpdateInstallerTest&) {}, "installed programs"},
        {"the update's runtime folder is empty",
         [](UpdateInstallerTest& t) { QDir().mkpath(t.staged + "/share/quillmere/runtime"); },
         "installed programs"},
        {"the update brings its own programs",
         [](UpdateInstallerTest& t) { t.makeRuntime(t.staged, "new programs"); }, "new programs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        makeCopy(app, "1.0");
        makeRuntime(app, "installed programs");
        test::writeFile(app + "/old-only.txt", "from 1.0");
        makeCopy(staged, "2.0");
        c.arrangeUpdate(*this);

        EXPECT_EQ(install(), 0);
        EXPECT_EQ(startedVersions(), "2.0\n");
        EXPECT_EQ(test::readFile(app + "/lib/resources.dat"), "resources of 2.0");
        EXPECT_FALSE(QFile::exists(app + "/old-only.txt"));
        const QString whisper = app + "/share/quillmere/runtime/bin/whisper-cli";
        EXPECT_EQ(test::readFile(whisper), c.expectedPrograms);
        EXPECT_TRUE(QFileInfo(whisper).isExecutable());
        EXPECT_EQ(test::readFile(app + "/share/quillmere/runtime/vad/silero_vad.onnx"),
                  "vad model");
        // Nothing left beside the installed folder or in the staging folder, and no note.
        EXPECT_EQ(beside(), QStringList{"Quillmere"});
        EXPECT_FALSE(QFile::exists(staged));
        EXPECT_FALSE(QFile::exists(note));
    }
}

TEST_F(UpdateInstallerTest, AFailedStepLeavesTheInstalledCopyWholeAndStartsIt)
{
    const struct
    {
        const char* why;
        Arrangement arrange;
        QByteArray step;
    } cases[] = {
        {"the second rename fails",
         [](UpdateInstallerTest& t) {
             t.wrapMove(R"([ "$dst" = "$TEST_APP" ] && [ ! -e "$TEST_ROOT/refused" ] &&
                           { : > "$TEST_ROOT/refused"; exit 1; })");
         },
         "swap"},
        {"the first rename fails",
         [](UpdateInstallerTest& t) { t.wrapMove(R"([ "$src" = "$TEST_APP" ] && exit 1)"); },
         "swap"},
        {"the move of the new copy stops halfway (a full disk on another file system)",
         [](UpdateInstallerTest& t) {
             t.wrapMove(R"([ "$src" = "$TEST_STAGED" ] &&
                           { mkdir -p "$dst/lib" && cp "$src/app-info.json" "$dst"; exit 1; })");
         },
         "move"},
        {"the new copy's program is not executable",
         [](UpdateInstallerTest& t) {
             QFile::setPermissions(t.staged + "/bin/quillmere",
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         "program"},
        {"the staged copy cannot be read",
         [](UpdateInstallerTest& t) { QDir(t.staged).removeRecursively(); }, "read"},
        {"the model programs cannot be carried over",
         [](UpdateInstallerTest& t) { t.writeTool("cp", "#!/bin/sh\nexit 1\n"); }, "runtime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        expectFailureAt(c.step, c.arrange);
    }
    for (const auto& c : incompleteCopies) {
        SCOPED_TRACE(std::string("the new copy arrives with ") + c.why);
        expectFailureAt("check", c.arrange);
    }
}

// Group-shared application folders are set up with the set-group-ID bit, which every folder
// made in them takes on. From another file system the new copy arrives by a copy, so its folders
// carry that bit where the staged ones do not: the copy is whole all the same.
TEST_F(UpdateInstallerTest, InstallsIntoAGroupSharedFolderOnAnotherFileSystem)
{
    const QString appsFolder = otherFileSystem();
    if (appsFolder.isEmpty())
        GTEST_SKIP() << "no second file system where this user may write and run programs";

    fresh(appsFolder);
    makeCopy(app, "1.0");
    makeRuntime(app, "installed programs");
    makeCopy(staged, "2.0");
    EXPECT_EQ(install(), 0);
    EXPECT_EQ(startedVersions(), "2.0\n");
    EXPECT_EQ(test::readFile(app + "/lib/resources.dat"), "resources of 2.0");
    EXPECT_EQ(test::readFile(app + "/share/quillmere/runtime/bin/whisper-cli"),
              "installed programs");
    EXPECT_EQ(beside(), QStringList{"Quillmere"});
    EXPECT_FALSE(QFile::exists(note));
    // The layout this case is about: the new copy's folders took the parent's bit.
    struct stat lib
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(app + "/lib").constData(), &lib), 0);
    EXPECT_TRUE(lib.st_mode & S_ISGID);

    // What is not whole is still caught there.
    for (const auto& c : incompleteCopies) {
        SCOPED_TRACE(std::string("the new copy arrives with ") + c.why);
        expectFailureAt("check", c.arrange, appsFolder);
    }
}
