#pragma once

#include "app/CallAudioTestResult.h"
#include "platform/MicrophoneAccess.h"
#include "ui/design/QMColor.h"

#include <QString>

#include <optional>

namespace quillmere::AudioTestLogic {

// The microphone card's button.
enum class MicAction { start, stop, request, openSettings };
struct MicButton
{
    QString label;
    MicAction action;
    friend bool operator==(const MicButton&, const MicButton&) = default;
};
MicButton micButton(MicAuthorization status, bool running);

// A line of text in a colour token.
struct Line
{
    QString text;
    QMColor::Token color;
    friend bool operator==(const Line&, const Line&) = default;
};
// The microphone status line: the first of heard, silent, running, then the permission.
Line micStatusLine(bool heard, bool silent, bool running, MicAuthorization status);

// The call-audio line, none before the first test.
std::optional<Line> callAudioLine(const CallAudioTestResult& result);
// The speakers card passes when the user heard the chime and the call audio was captured.
bool speakersPassed(std::optional<bool> heardTestSound, const CallAudioTestResult& result);
std::optional<Line> answerLine(std::optional<bool> heardTestSound);
// A device picker is offered only with a choice to make.
bool showDevicePicker(int devices);

// The address of the sound settings for the microphone.
inline constexpr char microphoneSettings[] = "quillmere-settings:microphone";
inline constexpr char systemAudioSettings[] = "quillmere-settings:system-audio";
// Where no sound-settings program could be started for them.
inline constexpr char noSoundSettings[] = "Nothing on this computer opened your sound settings.";

} // namespace quillmere::AudioTestLogic
