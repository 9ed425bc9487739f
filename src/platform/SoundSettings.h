#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmere {

// The desktop's sound settings, standing in for a privacy pane: addresses of the form
// "quillmere-settings:microphone" and "quillmere-settings:system-audio".
namespace SoundSettings {

inline constexpr char scheme[] = "quillmere-settings";

struct Command
{
    QString program;
    QStringList arguments;
    friend bool operator==(const Command&, const Command&) = default;
};

// The first sound-settings program that `installed` finds (given a program name, its path or
// nothing), opened where `address` points; none when the address is not one of ours or no such
// program is installed.
std::optional<Command> command(const QUrl& address,
                               const std::function<QString(const QString&)>& installed);

// Starts it, detached; false when there was nothing to start.
bool open(const QUrl& address);

} // namespace SoundSettings
} // namespace quillmere
