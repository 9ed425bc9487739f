#include "platform/WordDocReader.h"

#include "platform/StrictUtf8.h"

#include <QProcess>

namespace quillmere::WordDocReader {

namespace {

const QString program = QStringLiteral("/usr/bin/antiword");

} // namespace

QString plainText(const QString& filePath, std::chrono::milliseconds timeLimit)
{
    QProcess process;
    process.setProgram(program);
    // UTF-8 output, one line per paragraph; "--" keeps a file name starting with "-" a name.
    process.setArguments({QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QStringLiteral("-w"),
                          QStringLiteral("0"), QStringLiteral("--"), filePath});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(timeLimit.count())))
        throw ReadError("the Word reader (antiword) could not be started");
    if (!process.waitForFinished(int(timeLimit.count()))) {
        process.kill();
        process.waitForFinished(1000);
        throw ReadError("reading the Word document took too long");
    }
    const QByteArray output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString message = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // antiword names the file in its messages; the user knows which file it is.
        message.replace(filePath, QStringLiteral("the file"));
        throw ReadError(message.isEmpty() ? std::string("antiword failed") : message.toStdString());
    }
    if (auto text = StrictUtf8::decode(output))
        return *text;
    return QString::fromLatin1(output);
}

} // namespace quillmere::WordDocReader
