#include "ui/setup/AudioTestLogic.h"

namespace quillmere::AudioTestLogic {

using T = QMColor::Token;
using Kind = CallAudioTestResult::Kind;

MicButton micButton(MicAuthorization status, bool running)
{
    switch (status) {
    case MicAuthorization::authorized:
        return running ? MicButton{QStringLiteral("Stop mic test"), MicAction::stop}
                       : MicButton{QStringLiteral("Start mic test"), MicAction::start};
    case MicAuthorization::notDetermined:
        return {QStringLiteral("Allow microphone"), MicAction::request};
    case MicAuthorization::denied:
    case MicAuthorization::restricted:
        break;
    }
    return {QStringLiteral("Open Settings"), MicAction::openSettings};
}

Line micStatusLine(bool heard, bool silent, bool running, MicAuthorization status)
{
    if (heard)
        return {QStringLiteral("Quillmere can hear you."), T::success};
    if (silent)
        return {QStringLiteral("No sound is coming from this microphone. Check it isn't muted or "
                               "unplugged, or choose another one."),
                T::warning};
    if (running)
        return {QStringLiteral("Say a few words, like you would on a call. The bar moves when "
                               "Quillmere hears you."),
                T::textMuted};
    switch (status) {
    case MicAuthorization::authorized:
        return {QStringLiteral("Choose the microphone you'll use on calls, click Start mic test "
                               "and say a few words."),
                T::textMuted};
    case MicAuthorization::denied:
    case MicAuthorization::restricted:
        return {QStringLiteral("Microphone access is turned off. Click Open Settings, turn on "
                               "Quillmere under Microphone, then come back here."),
                T::textMuted};
    case MicAuthorization::notDetermined:
        break;
    }
    return {QStringLiteral("Click Allow microphone, then choose Allow when your system asks."),
            T::textMuted};
}

std::optional<Line> callAudioLine(const CallAudioTestResult& result)
{
    switch (result.kind) {
    case Kind::notRun:
        return std::nullopt;
    case Kind::running:
        return Line{QStringLiteral("Listening\u2026"), T::textMuted};
    case Kind::heard:
        return Line{QStringLiteral("Quillmere can capture call audio."), T::success};
    case Kind::silent:
        return Line{QStringLiteral("Quillmere didn't capture the chime. Turn the volume up and try "
                                   "again. If it still isn't captured, allow Quillmere under "
                                   "Recording in your sound settings."),
                    T::warning};
    case Kind::failed:
        break;
    }
    // A refused capture already says where to allow it; other failures get the advice once.
    const QString advice = QStringLiteral("sound settings");
    if (result.message.contains(advice))
        return Line{result.message, T::warning};
    return Line{result.message +
                    QStringLiteral(" You can allow it in your sound settings, then reopen "
                                   "Quillmere."),
                T::warning};
}

bool speakersPassed(std::optional<bool> heardTestSound, const CallAudioTestResult& result)
{
    return heardTestSound == true && result.kind == Kind::heard;
}

std::optional<Line> answerLine(std::optional<bool> heardTestSound)
{
    if (!heardTestSound)
        return std::nullopt;
    if (*heardTestSound)
        return Line{QStringLiteral("Good, your speakers work."), T::success};
    return Line{QStringLiteral("Check the volume and that the right device is chosen above, then "
                               "play the chime again. Headphones give the cleanest transcript."),
                T::warning};
}

bool showDevicePicker(int devices)
{
    return devices >= 2;
}

} // namespace quillmere::AudioTestLogic
