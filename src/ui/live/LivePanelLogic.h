#pragma once

#include "audio/AudioInputDevice.h"
#include "audio/AudioOutputDevice.h"
#include "records/CallSession.h"
#include "ui/design/QMColor.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace quillmere {

class AccountStore;

// The live panel's rules, free of widgets: which state it is in, what its header, tag row, split,
// start button and device pickers show.
namespace LivePanelLogic {

enum class PanelState { idle, recording, paused };

// The meeting being recorded: the one whose id is the current id; none for no id or an id that
// names no meeting.
std::optional<CallSession> currentSession(const QList<CallSession>& sessions,
                                          const std::optional<QUuid>& currentID);
PanelState panelState(const std::optional<CallSession>& session);
// Closing would lose a recording that was not handed over for processing.
bool hasSomethingToLose(const std::optional<CallSession>& session);

enum class TalkWidget { none, warmingUp, bar };
struct HeaderModel
{
    bool shown = false;
    QString text;
    QMColor::Token dot = QMColor::Token::live;
    QMColor::Token textColor = QMColor::Token::live;
    TalkWidget talk = TalkWidget::none;
};
HeaderModel headerModel(PanelState state, bool salesPackEnabled, bool talkRatioReady);

struct TagRowModel
{
    bool tagged = false;
    QString symbol;
    // "Tag this call", or the account name, then "· " and the person's name.
    QString text;
    QString tooltip;
    QMColor::Token color = QMColor::Token::textMuted;
};
// The meeting's own account and person win over the pending ones, each on its own; an id that
// finds nothing is no tag.
TagRowModel tagRowModel(const std::optional<CallSession>& session,
                        const std::optional<QUuid>& pendingAccountID,
                        const std::optional<QUuid>& pendingContactID, const AccountStore& store);

// The split between the questions and the notes, all lengths in device-independent pixels.
inline constexpr double minSectionHeight = 60;
inline constexpr double initialAskFraction = 0.45;
// The questions' height in a split of `total`: held between `floor` and total - 60, the upper
// bound winning when they cross, never below zero. The floor is 60, or more where the questions
// must keep one whole card in view (the notes give way first).
double askSectionHeight(double total, double fraction, double floor = minSectionHeight);
// The fraction after dragging `dy` from where a drag that began at `start` began; the questions
// stop at `floor` as they stop at the split's rule.
double dragFraction(double start, double dy, double total, double floor = minSectionHeight);

struct StartButtonState
{
    QString label;
    bool enabled = false;
};
StartButtonState startButtonState(bool consentGiven, bool isCaptureStarting,
                                  bool updateRequiredBlock, bool updatedTermsPending);
// Why a new recording cannot start; the terms win over the update.
std::optional<QString> blockText(bool updateRequiredBlock, bool updatedTermsPending);
QString modeDescription(bool summaryOnly);

// A picker's entries: "System default" (no uid), then the devices in list order.
using PickerEntry = std::pair<QString, std::optional<QString>>;
QList<PickerEntry> pickerEntries(const QList<AudioInputDevice>& devices);
QList<PickerEntry> pickerEntries(const QList<AudioOutputDevice>& devices);
// The entry that shows `uid`; an unlisted uid shows "System default".
int pickerIndex(const QList<PickerEntry>& entries, const std::optional<QString>& uid);

// Silence forces the audio devices open.
bool disclosureOpen(bool showAudioDevices, bool micSendingSilence);

// Counts microphone level changes above 0.1 until 20 say the microphone has been heard.
struct MicConfirmCounter
{
    int heardUpdates = 0;
    bool confirmed = false;

    // True when this level confirmed the microphone.
    bool onLevel(float level);
    void reset();
};

// The panel's words. Those naming a place on another desktop say where it is here.
namespace Text {
inline constexpr char recording[] = "Recording audio";
inline constexpr char pausedAt[] = "Paused at";
inline constexpr char talkWarmingUp[] = "Talk ratio warming up\u2026";
inline constexpr char quietMic[] =
    "Your mic sounds quiet, even with automatic boost applied \u2014 try sitting closer to your "
    "computer or facing it while you speak.";
inline constexpr char titlePlaceholder[] = "Meeting title";
inline constexpr char tagThisCall[] = "Tag this call";
inline constexpr char tagTooltip[] = "Tag this call with a company or contact";
inline constexpr char changeTag[] = "Change tag";
inline constexpr char pause[] = "Pause";
inline constexpr char stop[] = "Stop";
inline constexpr char processRecording[] = "Process recording";
inline constexpr char resumeRecording[] = "Resume recording";
inline constexpr char closeGuardTitle[] = "This meeting hasn't been processed yet";
inline constexpr char closeGuardMessage[] =
    "Choose what to do with this recording before closing the window.";
inline constexpr char processNow[] = "Process now";
inline constexpr char closeWithoutProcessing[] = "Close without processing";
inline constexpr char cancel[] = "Cancel";
inline constexpr char questions[] = "Questions";
inline constexpr char notes[] = "Notes";
inline constexpr char showNotes[] = "Show notes";
inline constexpr char hideNotes[] = "Hide notes";
inline constexpr char fullTranscript[] = "Full transcript";
inline constexpr char summaryOnly[] = "Summary only";
inline constexpr char beforeYouRecord[] = "Before you record";
inline constexpr char consentGuidance[] =
    "Ask everyone for affirmative agreement to recording and AI transcription and summaries. "
    "Stop if anyone objects or withdraws agreement. Obtain agreement from anyone who joins "
    "before resuming.";
inline constexpr char suggestedWording[] = "Suggested wording";
inline constexpr char suggestedRequest[] =
    "Suggested request: \u201cIs it okay if I use Quillmere to record this call and create an AI "
    "transcript and summary on my device? The transcript and summary will be saved. Audio is "
    "removed after transcription finishes, but may remain temporarily if processing is "
    "interrupted.\u201d";
inline constexpr char consentLabel[] =
    "Everyone on this call has agreed to recording and AI transcription and summaries, and I "
    "have permission to use Quillmere for this call.";
inline constexpr char systemAudioNote[] =
    "The first time, your system may ask to let Quillmere record system audio. That's how it "
    "hears the other side of the call; it never records your screen.";
inline constexpr char startRecording[] = "Start recording";
inline constexpr char starting[] = "Starting\u2026";
inline constexpr char termsBlock[] = "Agree to the updated Terms of Use to record new calls.";
inline constexpr char updateBlock[] =
    "Update needed for new recordings. Install a supported version to start new recordings.";
inline constexpr char microphone[] = "Microphone";
inline constexpr char audioOutput[] = "Audio output";
inline constexpr char systemDefault[] = "System default";
inline constexpr char testAudio[] = "Test audio\u2026";
inline constexpr char audioDevices[] = "Audio devices";
inline constexpr char showAudioDevices[] = "Show audio devices";
inline constexpr char hideAudioDevices[] = "Hide audio devices";
inline constexpr char silenceWarning[] =
    "Quillmere hasn't picked up any sound from your microphone for 15 seconds. If you've been "
    "speaking, check it isn't muted, on the headset or in your sound settings, or choose another "
    "microphone above. Unplugging and replugging a USB headset can help.";
} // namespace Text

} // namespace LivePanelLogic
} // namespace quillmere
