#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace quillmere {

// A stretch in which a recording got no audio (its sound server or input was lost), and how
// much silence the file must get for it so that it stays in step with the call's clock: the
// time the stretch lasted, less the time the recording was paused meanwhile (a pause's own
// second is written apart, as for any pause). Not thread-safe: its owner guards it.
class RecordingGap
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Audio stopped at `since`, with the recording paused now or not. A loss may be noticed only
    // a while after the last audio, and a pause under way may have begun in between: the
    // stretch before that pause is owed too (pauses that have ended since are the caller's to
    // leave out). While the gap is still open (no audio came since the last loss) it changes
    // nothing, but for `heldBack`: the stream's server goes on (it stalled, or the stream is
    // being built anew on it) and may still hand over what it held back for the stretch (see
    // arrive()). Such a gap begins where the audio heard so far ends (see audioEnd()), when
    // that is before `since`, the time its last delivery came.
    void begin(TimePoint since, bool paused, bool heldBack = false);
    // Every pause and resume of the recording, whether a gap is open or not.
    void pause(TimePoint now);
    void resume(TimePoint now);
    // Silence owed on top of the time, such as the second a switch of microphone adds.
    void addSilence(double seconds);
    // The audio from now on comes from a stream made at `madeAt`, in place of one that went (a
    // rebuild, a reconnect), or as the recording's first: it hands over nothing the stream before
    // it held back, so nothing it brings is late audio for an earlier gap, and what earlier gaps
    // still owe stays silence. The gap under way ends where that stream's first audio began, not
    // when its first delivery came, so that a first delivery that comes late moves nothing after
    // it (see arrive()). Before any audio it bounds where the recording's first audio began;
    // otherwise it changes nothing.
    void newStream(TimePoint madeAt);
    // Where the first audio of the stream newStream() named began, as its server tells it before
    // that audio comes. Untold, its first audio is of the time it came.
    void streamBegan(TimePoint began);
    bool isOpen() const { return open_; }
    // Audio came back at `now`: the seconds of silence the gap leaves, and it is over.
    double end(TimePoint now);

    // The silence owed so far for the gap under way, up to `now`, written as the time passes so
    // that a stop long after the input went has little left to write; none while no gap is open.
    double owed(TimePoint now) const;
    // Audio that the gap's server hands over late may still fill it, and the silence earlier
    // gaps still owe: it stalled, its stream goes on, and no new stream's audio came since.
    bool isHeldBack() const { return open_ && heldBack_ && !streamFrom_ && !afterNewStream_; }
    // Such audio fills first the silence an earlier gap's fill still owes (see begin()).
    bool carriesEarlierFill() const { return isHeldBack() && carried_ > 0.0; }
    // A fill follows the last held-back gap, or the gap a new stream ended (see arrive()).
    bool isWatching() const { return watch_.has_value(); }

    // How the audio that came since a held-back gap ended lies in the file, in seconds: the
    // first `late` of it fills the oldest silence still owed (RecordingFile keeps which), the
    // silence left is what is owed less `ahead`, and the rest follows in step. `end`: where the
    // audio ends on the clock, in seconds after the gap ended. `over`: the handover is over,
    // so what it placed stays and the audio from now on goes on in order. `drop`: of the audio
    // that just came, the first seconds that are not written (see arrive()).
    struct Fill
    {
        double late = 0.0;
        double ahead = 0.0;
        double end = 0.0;
        bool over = false;
        double drop = 0.0;
    };
    // `seconds` of audio came at `now`, to be written. After a gap whose server may have held
    // audio back, what it hands over late fills the silence owed from its start, as a server
    // keeps the oldest first: the audio that came since the gap ended beyond what could have been
    // recorded in the time since (a stream cannot deliver sooner than it records), less what one
    // delivery holds, is late. Watched while audio is still owed to the gap, in one piece or
    // several, at any pace: until what came ahead makes up the silence owed, a pause, a bound
    // that grows with what is owed (a device clock a little fast is no handover), or audio that
    // comes at the clock's pace for a moment: the server has handed over all it will, and what
    // the gap did not get is lost. After a gap a new stream ended, none of its audio is late: it
    // began where its server said (see streamBegan()), and the gap ends that much earlier
    // (`ahead`): as far back as the gap began where its server went on (which can give a new
    // stream its input's audio from before it was made), and what began further back than that,
    // and than one delivery holds, is of a time the file already holds and is dropped, so that
    // nothing after it moves; as far back as the stream was made where its server went away.
    // The recording's first audio, after newStream(), begins alike, back to when its stream was
    // made, with no gap to end. None otherwise: the audio goes on in order.
    std::optional<Fill> arrive(double seconds, TimePoint now);
    // The fill under way ends before its handover does, at a stop or a pause: where the audio
    // that came since its gap lies (`fill`, over), and the seconds of silence that go after all
    // of it up to `now`. While the server is still handing over what it kept (what runs ahead
    // grew a moment ago and what came since did not keep up with the clock, or the audio that
    // came since it last grew falls behind the clock by more than a moment, as in pieces with
    // quiets between them or slower than the clock), all of that audio is late, in order from the
    // gap's start; otherwise it lies as the fill has it. None without a fill.
    struct Cut
    {
        Fill fill;
        double silence = 0.0;
    };
    std::optional<Cut> cut(TimePoint now);
    // Where the audio that arrive() heard since the last gap, pause or resume ends on the clock:
    // a delivery comes no sooner than its audio ends, and later when its thread was kept
    // waiting, so each one of the last two seconds bounds the end, and the least bound holds.
    // None before any audio.
    std::optional<TimePoint> audioEnd() const;

private:
    // Adds what the unpaused stretch under way owes up to `now`, and ends that stretch.
    void settle(TimePoint now);

    // When the pause under way began; none while not paused.
    std::optional<TimePoint> pausedAt_;
    bool open_ = false;
    bool heldBack_ = false;
    // The start of the gap's current unpaused stretch; none while paused.
    std::optional<TimePoint> unpausedSince_;
    double owed_ = 0.0;
    // After a held-back gap: when it ended, the audio that came since and how far that ran
    // ahead of the clock at most, and how far of that counts (see arrive()).
    struct Watch
    {
        TimePoint since;
        double owed = 0.0; // by this gap and, of earlier ones, what their fills left owing
        double delivered = 0.0;
        double ahead = 0.0;
        double counted = 0.0;
        // When what counts last grew, and the audio that had come by then.
        TimePoint grewAt;
        double deliveredThen = 0.0;
        // A new stream's: how far before `since` its audio may begin at the most, and what began
        // further back that is still to be dropped; none after a held-back gap.
        std::optional<double> most;
        double toDrop = 0.0;
        // The deliveries since the last one that ran further ahead, or came after the audio fell
        // behind the clock by more than a delivery holds: when the first of them came, and the
        // audio that had come by then. Audio that keeps coming at the clock's pace is live.
        TimePoint steadySince;
        double deliveredAtSteady = 0.0;
        // When the last delivery came.
        TimePoint lastAt;
    };
    // A watch of the audio a new stream brings after `since`, which may begin `most` seconds
    // before it at the most, and whose server went on (`drops`) or went away.
    Watch newStreamWatch(TimePoint since, double owed, double most, bool drops) const;
    // The audio that came since the fill's handover kept up with the clock up to `now`, after at
    // least one delivery: its server handed over all it would.
    static bool isLive(const Watch& w, TimePoint now);
    std::optional<Watch> watch_;
    // The silence earlier held-back gaps still owe, which late audio fills first.
    double carried_ = 0.0;
    // A new stream ends the gap under way, or brings the recording's first audio, whose audio
    // may begin no earlier than this (when it was made, or the recording resumed since); none
    // while the stream that was there goes on. Where its server said its audio began.
    std::optional<TimePoint> streamFrom_;
    std::optional<TimePoint> streamBegan_;
    // Any audio came since the recording began.
    bool heardAny_ = false;
    // The gap under way began while where a new stream's audio began was watched.
    bool afterNewStream_ = false;
    // The audio heard since the last gap, pause or resume, in seconds, and for the deliveries of
    // the last two seconds, when each came and how much came up to it: those that could still
    // bound the end, the tightest first.
    double heard_ = 0.0;
    struct Delivery
    {
        TimePoint at;
        double heard;
    };
    std::deque<Delivery> bounds_;
};

} // namespace quillmere
