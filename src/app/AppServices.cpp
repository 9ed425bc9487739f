#include "app/AppServices.h"

#include "audio/AudioOutputDevice.h"
#include "audio/SystemAudioCapture.h"
#include "platform/PulseLoop.h"
#include "platform/SoundSettings.h"
#include "platform/calendar/VdirEventStore.h"
#include "runtime/BundledRuntime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace quillmere {

namespace {

bool setDefaultSink(const QString& uid)
{
    try {
        PulseLoop loop;
        loop.connect(AudioOutputDevice::deviceLimit);
        loop.setReplyLimit(AudioOutputDevice::deviceLimit);
        loop.setDefaultSink(uid);
        return true;
    } catch (const PulseError&) {
        return false;
    }
}

// The desktop's handler of a URL (browser, mail program, file manager); the sound settings for
// this application's own settings addresses.
void openWithDesktop(const QUrl& url, std::function<void()> unopened)
{
    const auto report = [unopened = std::move(unopened)] {
        if (unopened)
            unopened();
    };
    if (url.scheme() == QLatin1String(SoundSettings::scheme)) {
        if (!SoundSettings::open(url))
            report();
        return;
    }
    // xdg-open says with its exit status that no program takes the address; a program it
    // keeps running in the foreground took it. Owned by the application so that it outlives
    // the screen that asked.
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         report();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             report();
                         process->deleteLater();
                     });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Fully encoded: a decoded form would give the handler spaces, line breaks and "%" as
    // plain characters, and a mail body would not arrive as written.
    process->start(QStringLiteral("xdg-open"), {QString::fromLatin1(url.toEncoded())});
}

// Asks the file manager to show the item selected; where none implements that, opens its folder.
void reveal(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        openWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), {});
}

} // namespace

AppServices AppServices::production()
{
    AppServices services;
    services.now = [] { return QDateTime::currentDateTime(); };
    services.steadyNow = [] { return std::chrono::steady_clock::now(); };
    services.userID = ::getuid();
    services.physicalMemory = BundledRuntime::physicalMemory();
    services.startSystemAudio = [](SystemAudioCapture& capture, QString path,
                                   bool onlyThisApp) -> QCoro::Task<void> {
        co_await capture.start(std::move(path), onlyThisApp);
    };
    services.setDefaultOutput = &setDefaultSink;
    services.makeEventStore = [] { return std::make_unique<VdirEventStore>(); };
    services.openUrl = &openWithDesktop;
    services.revealInFileManager = &reveal;
    services.quit = [] { QCoreApplication::quit(); };
    return services;
}

} // namespace quillmere
