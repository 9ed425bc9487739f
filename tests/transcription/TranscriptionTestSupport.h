#pragma once

// Shared by the transcription tests: audio files with bursts of tone, model files carrying the
// stand-ins' directives, and the stand-ins' request logs.

#include "support/Files.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::test {

// Mono samples with a 440 Hz tone of amplitude 0.3 inside each (start, end) stretch, silence
// elsewhere.
inline std::vector<float> toneBursts(double rate, double seconds,
                                     const std::vector<std::pair<double, double>>& bursts)
{
    std::vector<float> samples(size_t(std::lround(seconds * rate)), 0.0f);
    for (const auto& [start, end] : bursts) {
        for (size_t i = size_t(std::lround(start * rate));
             i < std::min(samples.size(), size_t(std::lround(end * rate))); ++i)
            samples[i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
    }
    return samples;
}

inline QString writeWav(const QString& name, const std::vector<float>& samples, int rate)
{
    const QString path = testRoot() + u'/' + name;
    writeWavFile(path, samples, rate);
    return path;
}

// A model file whose lines are the stand-in's directives ("fail", "sleep=2", ...).
inline QString writeModel(const QString& name, const QStringList& directives)
{
    const QString path = testRoot() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("binary model data\n");
    for (const QString& directive : directives)
        file.write("standin: " + directive.toUtf8() + '\n');
    return path;
}

// Points STANDIN_LOG at a new file and returns its path.
inline QString freshStandinLog()
{
    const QString path = testRoot() + QStringLiteral("/standin-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + ".log";
    qputenv("STANDIN_LOG", QFile::encodeName(path));
    return path;
}

// The log's entries, optionally only those of one event.
inline QList<QJsonObject> standinLog(const QString& path, const QString& event = QString())
{
    QList<QJsonObject> entries;
    for (const QString& line : readLogLines(path)) {
        const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.isEmpty() || entry.value("event").toString() == event)
            entries.append(entry);
    }
    return entries;
}

// Why a launched stand-in server did not become ready: its process state and its log.
inline std::string startFailure(const QProcess* process, const QString& log)
{
    QString why;
    if (!process) {
        why = QStringLiteral("no process");
    } else {
        why = QStringLiteral("process %1, state %2, exit status %3, exit code %4, error %5 (%6)")
                  .arg(process->processId())
                  .arg(int(process->state()))
                  .arg(int(process->exitStatus()))
                  .arg(process->exitCode())
                  .arg(int(process->error()))
                  .arg(process->errorString());
    }
    return (why + QStringLiteral("\nstand-in log:\n") + readLogLines(log).join(u'\n'))
        .toStdString();
}

inline QStringList argvOf(const QJsonObject& entry)
{
    QStringList argv;
    for (const auto& value : entry.value("argv").toArray())
        argv << value.toString();
    return argv;
}

// Points TMPDIR at a regular file, where nothing can be made, until the returned guard goes.
[[nodiscard]] inline auto unusableTemporaryFolder()
{
    const QByteArray usual = qgetenv("TMPDIR");
    const QString notAFolder = testRoot() + "/not-a-folder";
    writeFile(notAFolder, "x");
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    return qScopeGuard([usual] { qputenv("TMPDIR", usual); });
}

// Temporary files and folders of the given prefix left in this test's TMPDIR.
inline QStringList leftovers(const QString& prefix)
{
    return QDir(QDir::tempPath())
        .entryList({prefix + u'*'},
                   QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The run's private folder: directly in TMPDIR, named after the prefix, made with mode 0700 (as
// the stand-in saw it) and gone after the run.
inline void expectPrivateFolderGone(const QString& folder, const QString& prefix,
                                    const QJsonObject& files)
{
    const QFileInfo info(folder);
    EXPECT_EQ(info.path(), QDir::tempPath()) << qPrintable(folder);
    EXPECT_TRUE(info.fileName().startsWith(prefix)) << qPrintable(folder);
    EXPECT_EQ(files.value("folder_mode").toInt(), 0700);
    EXPECT_FALSE(QFileInfo::exists(folder)) << qPrintable(folder);
}

} // namespace quillmere::test
