#include "platform/SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace quillmere::SoundSettings {

std::optional<Command> command(const QUrl& address,
                               const std::function<QString(const QString&)>& installed)
{
    if (address.scheme() != QLatin1String(scheme))
        return std::nullopt;
    const QString place = address.path();
    QString tab;
    if (place == QLatin1String("microphone"))
        tab = QStringLiteral("--tab=4"); // input devices
    else if (place == QLatin1String("system-audio"))
        tab = QStringLiteral("--tab=2"); // recording streams
    else
        return std::nullopt;
    const Command candidates[] = {
        {QStringLiteral("pavucontrol"), {tab}},
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
    };
    for (const Command& candidate : candidates) {
        const QString path = installed(candidate.program);
        if (!path.isEmpty())
            return Command{path, candidate.arguments};
    }
    return std::nullopt;
}

bool open(const QUrl& address)
{
    const auto found = command(
        address, [](const QString& program) { return QStandardPaths::findExecutable(program); });
    return found && QProcess::startDetached(found->program, found->arguments);
}

} // namespace quillmere::SoundSettings
