/*
 * Builds the paths of the auxiliary programs and model files and picks the models that suit this
 * machine. Nothing is cached: calls read the environment, the file system and the memory size
 * anew. Where a choice depends on a model file, its absence leads to the small answer model or the
 * English live model, whose own existence is not checked here.
 */
#include "runtime/BundledRuntime.h"

#include "platform/AppPaths.h"
#include "records/CallLanguages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace quillmere::BundledRuntime {

namespace {

QString inFolder(const QString& folder, const char* file)
{
    return QDir(folder).filePath(QLatin1String(file));
}

// Makes the machine count as small whatever its real memory: with the variable set to 1,
// answerModelChoice() picks the small model and isLowMemoryMac() returns true.
bool lowMemoryForced()
{
    return qgetenv("QUILLMERE_TEST_LOW_MEMORY") == "1";
}

} // namespace

QString resourcesDir()
{
    if (qEnvironmentVariableIsSet("QUILLMERE_RESOURCES_DIR"))
        return qEnvironmentVariable("QUILLMERE_RESOURCES_DIR");
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/quillmere/runtime"));
}

QString programPath(const QString& program)
{
    return resourcesDir() + QStringLiteral("/bin/") + program;
}

QString vadModelPath()
{
    return resourcesDir() + QStringLiteral("/vad/silero_vad.onnx");
}

QString modelsDirectory()
{
    return AppPaths::path(QStringLiteral("models"));
}

quint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1; the resulting 0 lies below the threshold, so an unknown size
    // counts as low memory.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return quint64(pages) * quint64(pageSize);
}

AnswerModelChoice answerModelChoice(const QString& modelsDir, quint64 memory)
{
    const QString large = inFolder(modelsDir, largeAnswerModelFile);
    // With 17179869184 bytes (16 GiB) and the large file present the large model is chosen; at 8
    // GiB, or without that file, the small one.
    if (!lowMemoryForced() && memory >= largeModelMemoryThreshold && QFileInfo::exists(large))
        return {large, false};
    return {inFolder(modelsDir, smallAnswerModelFile), true};
}

QStringList answerModelArgs(const QString& path)
{
    QStringList args{QStringLiteral("--jinja"),
                     QStringLiteral("--chat-template-kwargs"),
                     QStringLiteral(R"({"enable_thinking":false})"),
                     QStringLiteral("-c"),
                     QStringLiteral("98304"),
                     QStringLiteral("-np"),
                     QStringLiteral("2"),
                     QStringLiteral("-ctk"),
                     QStringLiteral("q8_0"),
                     QStringLiteral("-ctv"),
                     QStringLiteral("q8_0")};
    if (path.endsWith(QLatin1String(largeAnswerModelFile)))
        args << QStringLiteral("--reasoning-budget") << QStringLiteral("0");
    return args;
}

bool isLowMemoryMac()
{
    return isLowMemoryMac(physicalMemory());
}

bool isLowMemoryMac(quint64 memory)
{
    return lowMemoryForced() || memory < largeModelMemoryThreshold;
}

QString liveModelPath(const QString& modelsDir)
{
    return liveModelPath(modelsDir, CallLanguages::selected());
}

QString liveModelPath(const QString& modelsDir, const QStringList& selectedLanguages)
{
    if (qEnvironmentVariableIsSet("QUILLMERE_LIVE_MODEL"))
        return qEnvironmentVariable("QUILLMERE_LIVE_MODEL");
    QString small = inFolder(modelsDir, multilingualLiveModelFile);
    // A selection of en and de takes the multilingual file if it exists, else the English one; en
    // alone goes straight to the English one.
    if (selectedLanguages != QStringList{QStringLiteral("en")} && QFileInfo::exists(small))
        return small;
    return inFolder(modelsDir, englishLiveModelFile);
}

} // namespace quillmere::BundledRuntime
