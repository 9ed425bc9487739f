#include "platform/Preferences.h"
#include "platform/AppPaths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmere;

namespace {

// What a fresh process reads: the INI text as QSettings wrote it, read by a new QSettings.
QString settingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillmere", "Quillmere")
        .fileName();
}

void writeIni(const QByteArray& body)
{
    Preferences::sync();
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + body + "\n");
}

} // namespace

TEST(Preferences, TypesSurviveTheIniFile)
{
    Preferences::setBool("com.quillmere.flag", false);
    Preferences::setStringList("com.quillmere.one", {"sv"});
    Preferences::setStringList("com.quillmere.none", {});
    Preferences::setDouble("com.quillmere.date", 725760000.123456);
    Preferences::setInt("com.quillmere.step", 3);
    Preferences::sync();

    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    file.remove();
    writeIni(text.mid(text.indexOf('\n') + 1));

    EXPECT_EQ(Preferences::boolValue("com.quillmere.flag"), false);
    EXPECT_EQ(Preferences::stringList("com.quillmere.one"), QStringList{"sv"});
    EXPECT_EQ(Preferences::stringList("com.quillmere.none"), QStringList());
    EXPECT_FALSE(Preferences::stringList("com.quillmere.absent"));
    EXPECT_EQ(Preferences::doubleValue("com.quillmere.date"), 725760000.123456);
    EXPECT_EQ(Preferences::intValue("com.quillmere.step"), 3);
}

TEST(Preferences, BoolReadsOnlyWhatMeansABool)
{
    const struct
    {
        const char* stored;
        std::optional<bool> expected;
    } cases[] = {
        {"true", true},         {"false", false},      {"1", true},
        {"0", false},           {"yes", std::nullopt}, {"2", std::nullopt},
        {"\"\"", std::nullopt},
    };
    // One key per case: QSettings caches a file by size and modification second.
    QByteArray ini;
    for (const auto& c : cases)
        ini += QByteArray("com.quillmere.b") + c.stored + "=" + c.stored + "\n";
    writeIni(ini);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Preferences::boolValue(QString("com.quillmere.b") + c.stored), c.expected);
    }
}

TEST(AppPaths, RootIsQuillmereInsideTheDataFolder)
{
    EXPECT_EQ(AppPaths::root(), test::appDataRoot());
    EXPECT_TRUE(QDir(test::appDataRoot()).exists());
}

TEST(Preferences, TypedValuesSurviveARestart)
{
    Preferences::setBool("com.quillmere.flag", false);
    Preferences::setBool("com.quillmere.on", true);
    Preferences::setStringList("com.quillmere.one", {"sv"});
    Preferences::setStringList("com.quillmere.two", {"sv", "en, with comma"});
    Preferences::setStringList("com.quillmere.none", {});
    Preferences::setString("com.quillmere.role", "Sales (account executive, SDR)");
    Preferences::setDouble("com.quillmere.date", 725760000.123456);
    Preferences::setInt("com.quillmere.step", -3);
    Preferences::setDictionaryList("com.quillmere.dicts", {{{"name", "a"}}, {{"name", "b"}}});
    Preferences::sync();
    QString output;
    EXPECT_EQ(test::runInFreshProcess("PreferencesFreshProcess.*", &output), 0)
        << qPrintable(output);
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << qPrintable(output);
}

TEST(PreferencesFreshProcess, ReadsTheTypesWrittenBefore)
{
    if (!test::isFreshProcess())
        GTEST_SKIP() << "runs inside TypedValuesSurviveARestart";
    EXPECT_EQ(Preferences::boolValue("com.quillmere.flag"), false);
    EXPECT_EQ(Preferences::boolValue("com.quillmere.on"), true);
    EXPECT_EQ(Preferences::stringList("com.quillmere.one"), QStringList{"sv"});
    EXPECT_EQ(Preferences::stringList("com.quillmere.two"), QStringList({"sv", "en, with comma"}));
    EXPECT_EQ(Preferences::stringList("com.quillmere.none"), QStringList());
    EXPECT_EQ(Preferences::stringValue("com.quillmere.role"), "Sales (account executive, SDR)");
    EXPECT_EQ(Preferences::doubleValue("com.quillmere.date"), 725760000.123456);
    EXPECT_EQ(Preferences::intValue("com.quillmere.step"), -3);
    const auto dicts = Preferences::dictionaryList("com.quillmere.dicts");
    ASSERT_TRUE(dicts);
    ASSERT_EQ(dicts->size(), 2);
    EXPECT_EQ(dicts->at(1).value("name"), "b");
}

TEST(AppPaths, FailsLoudlyWhenTheFolderCannotBeCreated)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString blocker = test::testRoot() + "/not-a-folder";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + "/data"));
    EXPECT_THROW(AppPaths::root(), AppPathsError);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(AppPaths::root(), test::appDataRoot());
}

TEST(Preferences, TheSettingsAreTheOwnersOnly)
{
    const auto modeOf = [](const QString& path) {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    const QString folder = QFileInfo(settingsFile()).path();
    QDir(folder).removeRecursively();
    const mode_t previousMask = ::umask(022);
    Preferences::setString("com.quillmere.ownEmail", "me@example.com");
    Preferences::sync();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(settingsFile()), 0600u);

    // Left open by an older version: narrowed as soon as the settings are used.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(settingsFile()).constData(), 0644), 0);
    EXPECT_EQ(Preferences::stringValue("com.quillmere.ownEmail"), "me@example.com");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(settingsFile()), 0600u);
    Preferences::setString("com.quillmere.ownEmail", "other@example.com");
    Preferences::sync();
    EXPECT_EQ(modeOf(settingsFile()), 0600u);
    ::umask(previousMask);
}
