#include "SetupTestSupport.h"

#include "ui/setup/AudioTestLogic.h"

#include "audio/SystemAudioCapture.h"

using namespace quillmere;
using namespace quillmere::test;
using namespace quillmere::AudioTestLogic;
using Kind = CallAudioTestResult::Kind;
using T = QMColor::Token;

TEST(AudioTestLogic, TheMicrophoneButtonFollowsThePermissionFirst)
{
    const struct
    {
        MicAuthorization status;
        bool running;
        MicButton button;
    } cases[] = {
        {MicAuthorization::authorized, false, {"Start mic test", MicAction::start}},
        {MicAuthorization::authorized, true, {"Stop mic test", MicAction::stop}},
        {MicAuthorization::notDetermined, true, {"Allow microphone", MicAction::request}},
        {MicAuthorization::denied, false, {"Open Settings", MicAction::openSettings}},
        {MicAuthorization::restricted, true, {"Open Settings", MicAction::openSettings}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(micButton(c.status, c.running), c.button);
    }
}

TEST(AudioTestLogic, TheMicrophoneStatusLineTakesTheFirstThatHolds)
{
    const QString heard = "Quillmere can hear you.";
    const QString silent = "No sound is coming from this microphone. Check it isn't muted or "
                           "unplugged, or choose another one.";
    const QString speak = "Say a few words, like you would on a call. The bar moves when Quillmere "
                          "hears you.";
    const struct
    {
        bool heard, silent, running;
        MicAuthorization status;
        Line line;
    } cases[] = {
        {true, true, true, MicAuthorization::denied, {heard, T::success}},
        {false, true, true, MicAuthorization::authorized, {silent, T::warning}},
        {false, false, true, MicAuthorization::authorized, {speak, T::textMuted}},
        {false,
         false,
         false,
         MicAuthorization::authorized,
         {"Choose the microphone you'll use on calls, click Start mic test and say a few words.",
          T::textMuted}},
        {false,
         false,
         false,
         MicAuthorization::restricted,
         {"Microphone access is turned off. Click Open Settings, turn on Quillmere under "
          "Microphone, then come back here.",
          T::textMuted}},
        {false,
         false,
         false,
         MicAuthorization::notDetermined,
         {"Click Allow microphone, then choose Allow when your system asks.", T::textMuted}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.text.toStdString());
        EXPECT_EQ(micStatusLine(c.heard, c.silent, c.running, c.status), c.line);
    }
}

TEST(AudioTestLogic, TheCallAudioLineAndTheSpeakersCheck)
{
    EXPECT_EQ(callAudioLine(CallAudioTestResult{}), std::nullopt);
    EXPECT_EQ(callAudioLine({Kind::running, {}}), (Line{"Listening\u2026", T::textMuted}));
    EXPECT_EQ(callAudioLine({Kind::heard, {}}),
              (Line{"Quillmere can capture call audio.", T::success}));
    EXPECT_EQ(callAudioLine({Kind::silent, {}}),
              (Line{"Quillmere didn't capture the chime. Turn the volume up and try again. If it "
                    "still isn't captured, allow Quillmere under Recording in your sound "
                    "settings.",
                    T::warning}));
    EXPECT_EQ(callAudioLine(CallAudioTestResult::failed("Boom.")),
              (Line{"Boom. You can allow it in your sound settings, then reopen Quillmere.",
                    T::warning}));
    // A refusal already says where to allow it: the advice is not said twice.
    const QString refused =
        QString::fromUtf8(SystemAudioCapture::SystemCaptureError(
                              SystemAudioCapture::SystemCaptureError::Kind::permissionDenied)
                              .what());
    EXPECT_EQ(callAudioLine(CallAudioTestResult::failed(refused)), (Line{refused, T::warning}));

    const CallAudioTestResult heard{Kind::heard, {}};
    EXPECT_TRUE(speakersPassed(true, heard));
    EXPECT_FALSE(speakersPassed(false, heard));
    EXPECT_FALSE(speakersPassed(std::nullopt, heard));
    for (Kind kind : {Kind::notRun, Kind::running, Kind::silent, Kind::failed})
        EXPECT_FALSE(speakersPassed(true, {kind, {}}));

    EXPECT_EQ(answerLine(std::nullopt), std::nullopt);
    EXPECT_EQ(answerLine(true), (Line{"Good, your speakers work.", T::success}));
    EXPECT_EQ(answerLine(false)->color, T::warning);
    EXPECT_FALSE(showDevicePicker(0));
    EXPECT_FALSE(showDevicePicker(1));
    EXPECT_TRUE(showDevicePicker(2));
}
