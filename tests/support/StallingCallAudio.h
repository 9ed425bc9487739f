#pragma once

#include "audio/StreamResampler.h"
#include "audio/SystemAudioRecorder.h"

#include "support/WavFile.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::test {

// A call played through a scripted sound server, on a clock moved by hand, into a real recording
// of one side of it. The device says a numbered marker (0.1 s of one value) every half second
// from 0.25 s on, so the file tells where each one landed and whether it is whole; the server
// delivers what the device said in pieces, keeps it while stopped, hands it over oldest first
// when it goes on (all, a part, or at a pace, and may lose the rest), and the stall is noticed
// as the capture notices it: a held-back gap from the last delivery, once that is the stall
// limit ago and the recording is not paused.
struct ServerEvent
{
    enum Kind { freeze, thaw, pause, resume, stop };
    int64_t atMs;
    Kind kind;
    // At a thaw: seconds of what it kept handed over at once, then the rest at `pace` seconds of
    // audio per second of the clock.
    double handOver = std::numeric_limits<double>::infinity();
    double pace = 1.5;
    // At a thaw: what it kept beyond `handOver` is lost, never handed over.
    bool dropRest = false;
};

// A call's audio played through a scripted sound server on a clock moved by hand, into a
// recording on one side of the call: the device, the server and the invariant, whatever records.
// A side plays it through its own recording by the hooks below; every hook runs with the clock
// at the moment it stands for.
class ScriptedCallAudio
{
public:
    static constexpr int64_t stepMs = 5;
    static constexpr int64_t stallLimitMs = 1500;

    // `chunkFrames`: the server hands over only whole multiples of it, as a side whose recording
    // takes its audio in chunks may want (1: any number of frames).
    ScriptedCallAudio(const QString& path, int rate, int64_t chunkFrames = 1)
        : path_(path), rate_(rate), chunkFrames_(std::max<int64_t>(chunkFrames, 1))
    {}
    virtual ~ScriptedCallAudio() = default;
    ScriptedCallAudio(const ScriptedCallAudio&) = delete;
    ScriptedCallAudio& operator=(const ScriptedCallAudio&) = delete;

    int rate() const { return rate_; }
    int64_t markerFrames() const { return rate_ / 10; }
    int64_t markerStart(int64_t k) const { return rate_ / 4 + k * rate_ / 2; }
    static float markerValue(int64_t k) { return 0.05f + 0.01f * float(k); }
    double markerSaid(int64_t k) const { return double(markerStart(k)) / rate_; }

    const QString& path() const { return path_; }
    // The clock's time, in milliseconds from the start of the call.
    int64_t nowMs() const { return nowMs_; }
    // A stall has been marked and nothing came since, with the recording not paused.
    bool inNoticedStall() const { return noticed_ && !paused_; }
    // Where a moment of the call, in milliseconds, lies on the file's timeline, in seconds.
    double callSecondsAt(int64_t ms) const { return timeline(double(ms) / 1000); }
    // The call's length on the file's timeline.
    double callSeconds() const { return callSecondsAt(stopMs_); }
    // The script could not be played through (the side said so, see fail()).
    const std::string& failure() const { return failure_; }

    // Plays the script until its stop.
    void run(std::vector<ServerEvent> events)
    {
        std::stable_sort(
            events.begin(), events.end(),
            [](const ServerEvent& a, const ServerEvent& b) { return a.atMs < b.atMs; });
        moveClockTo(0);
        begin();
        size_t next = 0;
        for (int64_t t = 0; next < events.size() && failure_.empty(); t += stepMs) {
            moveClockTo(t);
            produced_ = t * rate_ / 1000;
            while (next < events.size() && events[next].atMs <= t && failure_.empty()) {
                const ServerEvent& e = events[next++];
                if (!act(e, t))
                    return;
            }
            if (!frozen_ && t >= nextDeliveryMs_)
                deliverRegular(t);
            if (!paused_ && !noticed_ && t - lastDeliveryMs_ >= stallLimitMs) {
                noticeStall(lastDeliveryMs_);
                noticed_ = true;
            }
            step(t);
        }
    }

    // What breaks the invariant: every marker said and handed over while not paused lies whole,
    // once, within 0.2 s of where it was said on the file's timeline (paused time left out, a
    // second for each pause); none that was never handed over, or only while paused, is there;
    // the file is as long as the call within 0.3 s. Prints where each marker was said and found.
    std::vector<std::string> invariantFaults() const
    {
        if (!failure_.empty())
            return {"the script could not be played: " + failure_};
        const WavFile wav = readWav(path_);
        if (!wav.valid || wav.sampleRate != rate_)
            return {"the file cannot be read at " + std::to_string(rate_) + " Hz"};
        // Runs of one marker's value: where each begins and how long it is.
        std::map<int64_t, std::vector<std::pair<double, int64_t>>> found;
        std::vector<std::string> faults;
        const auto fault = [&](int64_t k, const std::string& what) {
            faults.push_back("marker " + std::to_string(k) + " (said at " +
                             std::to_string(markerSaid(k)) + " s) " + what);
        };
        for (size_t i = 0; i < wav.samples.size();) {
            const float v = wav.samples[i];
            size_t j = i + 1;
            while (j < wav.samples.size() && wav.samples[j] == v)
                ++j;
            if (v != 0.0f) {
                const auto k = std::llround((v - 0.05f) / 0.01f);
                if (v != markerValue(k))
                    faults.push_back("a sound that is no marker at " +
                                     std::to_string(double(i) / rate_) + " s");
                found[k].push_back({double(i) / rate_, int64_t(j - i)});
            }
            i = j;
        }
        std::ostringstream out;
        out << "markers said at > found at (s):";
        int64_t k = 0;
        // A marker the stop cut short is not checked; one said after it must not be there.
        for (; markerStart(k) < stopMs_ * rate_ / 1000; ++k) {
            const auto it = found.find(k);
            out << ' ' << timeline(markerSaid(k)) << '>';
            if (it == found.end())
                out << '-';
            else
                for (const auto& [start, length] : it->second)
                    out << start << (length == markerFrames() ? "" : "(cut)");
            const auto d = delivered_.find(k);
            const int64_t live = d == delivered_.end() ? 0 : d->second.first;
            const int64_t paused = d == delivered_.end() ? 0 : d->second.second;
            if (saidWhilePaused(k)) {
                // Audio said while paused has no place on the file's timeline, wherever a
                // server that kept it hands it over.
            } else if (live == markerFrames()) {
                if (it == found.end())
                    fault(k, "was handed over and is missing");
                else if (it->second.size() != 1 || it->second[0].second != markerFrames())
                    fault(k, "is cut or written more than once");
                else if (std::fabs(it->second[0].first - timeline(markerSaid(k))) > 0.2)
                    fault(k, "lies at " + std::to_string(it->second[0].first) + " s, not at " +
                                 std::to_string(timeline(markerSaid(k))) + " s");
            } else if ((paused == markerFrames() || live + paused == 0) && it != found.end()) {
                fault(k, "was never handed over while not paused, but is written");
            }
        }
        out << '\n';
        for (const auto& [extra, runs] : found)
            if (extra >= k)
                fault(extra, "was said after the stop, but is written");
        const double length = double(wav.samples.size()) / rate_;
        out << "a call of " << callSeconds() << " s recorded " << length << " s\n";
        if (std::fabs(length - callSeconds()) > 0.3)
            faults.push_back("the file lasts " + std::to_string(length) + " s, the call " +
                             std::to_string(callSeconds()) + " s");
        if (printing_)
            std::cout << out.str();
        return faults;
    }

    // The invariant (see invariantFaults()) as the running test's expectations.
    void expectInvariant() const
    {
        const auto faults = invariantFaults();
        EXPECT_TRUE(faults.empty())
            << faults.size()
            << " faults, the first: " << (faults.empty() ? std::string() : faults.front());
    }

    // Whether invariantFaults() prints where the markers lie.
    void setPrinting(bool printing) { printing_ = printing; }

protected:
    static std::chrono::steady_clock::time_point at(int64_t ms)
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
    }

    // The side's hooks. The clock moves to `ms`, before anything happens at that moment.
    virtual void moveClock(int64_t ms) { (void)ms; }
    // The recording starts, at 0 ms.
    virtual void begin() {}
    // Part of a delivery, at most 0.1 s of it: the oldest frames the server kept.
    virtual void handOver(const float* samples, size_t frames) = 0;
    // A delivery's last part was handed over.
    virtual void delivered() {}
    // The stall is noticed now, as the capture notices it: a held-back gap from the last
    // delivery, once that is the stall limit ago and the recording is not paused.
    virtual void noticeStall(int64_t lastDeliveryMs) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // After each step's work.
    virtual void step(int64_t ms) { (void)ms; }
    // When the server delivers next, after a delivery at `ms`.
    virtual int64_t nextDeliveryAfter(int64_t ms) = 0;

    // The script noticed a stall since the last delivery (paused since or not).
    bool stallNoticed() const { return noticed_; }
    // The server is handing over what it kept at a pace.
    bool catchingUp() const { return catchingUp_; }

    // The side cannot play the script on: it ends here, and breaks the invariant.
    void fail(const std::string& why)
    {
        if (failure_.empty())
            failure_ = why;
    }

private:
    // Where a moment of the call lies in the file: less the paused time before it, plus the
    // second each pause before it adds.
    double timeline(double seconds) const
    {
        double t = seconds;
        for (const auto& [from, to] : pauses_) {
            if (double(from) / 1000 <= seconds)
                t += 1.0;
            if (double(to) / 1000 <= seconds)
                t -= double(to - from) / 1000;
        }
        return t;
    }

    // Whether the device said any of the marker while the recording was paused.
    bool saidWhilePaused(int64_t k) const
    {
        const int64_t from = markerStart(k) * 1000 / rate_;
        const int64_t to = (markerStart(k) + markerFrames()) * 1000 / rate_;
        for (const auto& [pausedAt, resumedAt] : pauses_)
            if (from < resumedAt && pausedAt < to)
                return true;
        return paused_ && pausedAtMs_ < to;
    }

    int64_t wholeChunks(int64_t frames) const { return frames / chunkFrames_ * chunkFrames_; }

    bool act(const ServerEvent& e, int64_t t)
    {
        switch (e.kind) {
        case ServerEvent::freeze:
            frozen_ = true;
            break;
        case ServerEvent::thaw: {
            frozen_ = false;
            const int64_t kept = produced_ - sent_;
            const auto burst = wholeChunks(
                std::isinf(e.handOver) ? kept
                                       : std::min<int64_t>(kept, std::llround(e.handOver * rate_)));
            deliver(burst, t);
            if (e.dropRest)
                sent_ = std::max(sent_, wholeChunks(produced_));
            catchingUp_ = sent_ < produced_;
            pace_ = e.pace;
            // The pace counts from the thaw, whatever the burst held.
            pacedFromMs_ = t;
            allowed_ = 0.0;
            nextDeliveryMs_ = nextDeliveryAfter(t);
            break;
        }
        case ServerEvent::pause:
            pause();
            paused_ = true;
            pausedAtMs_ = t;
            break;
        case ServerEvent::resume:
            resume();
            paused_ = false;
            pauses_.push_back({pausedAtMs_, t});
            lastDeliveryMs_ = std::min(lastDeliveryMs_ + (t - pausedAtMs_), t);
            break;
        case ServerEvent::stop:
            stop();
            stopMs_ = t;
            // A pause that the stop ends leaves its time out of the call, and its second in.
            if (paused_)
                pauses_.push_back({pausedAtMs_, t});
            return false;
        }
        return true;
    }

    void deliverRegular(int64_t t)
    {
        int64_t count = wholeChunks(produced_ - sent_);
        if (catchingUp_) {
            // What the pace allows, in whole chunks: the part of a chunk it did not allow yet
            // waits for the next delivery.
            const double allowed = allowed_ + double(t - pacedFromMs_) * pace_ * rate_ / 1000;
            count = std::min(count, wholeChunks(int64_t(allowed)));
            allowed_ = chunkFrames_ > 1 ? allowed - double(count) : 0.0;
            catchingUp_ = sent_ + count < wholeChunks(produced_);
        }
        deliver(count, t);
        pacedFromMs_ = t;
        nextDeliveryMs_ = nextDeliveryAfter(t);
    }

    // Hands the oldest `count` frames kept to the side, in pieces of at most 0.1 s.
    void deliver(int64_t count, int64_t t)
    {
        if (count <= 0)
            return;
        const int64_t end = sent_ + count;
        while (sent_ < end) {
            const int64_t n = std::min<int64_t>(end - sent_, rate_ / 10);
            std::vector<float> piece(size_t(n), 0.0f);
            for (int64_t i = 0; i < n; ++i) {
                const int64_t frame = sent_ + i;
                const int64_t k = (frame - rate_ / 4) / (rate_ / 2);
                if (frame >= markerStart(k) && frame < markerStart(k) + markerFrames()) {
                    piece[size_t(i)] = markerValue(k);
                    auto& d = delivered_[k];
                    (paused_ ? d.second : d.first) += 1;
                }
            }
            handOver(piece.data(), piece.size());
            sent_ += n;
        }
        delivered();
        lastDeliveryMs_ = t;
        noticed_ = false;
    }

    void moveClockTo(int64_t ms)
    {
        nowMs_ = ms;
        moveClock(ms);
    }

    QString path_;
    int rate_;
    int64_t chunkFrames_;
    int64_t nowMs_ = 0;
    // Frames the device has said, and those the server has handed over or lost.
    int64_t produced_ = 0;
    int64_t sent_ = 0;
    bool frozen_ = false;
    bool catchingUp_ = false;
    double pace_ = 1.5;
    int64_t pacedFromMs_ = 0;
    // Of a paced handover in chunks, the frames the pace allowed that were not handed over yet.
    double allowed_ = 0.0;
    int64_t nextDeliveryMs_ = 0;
    int64_t lastDeliveryMs_ = 0;
    bool noticed_ = false;
    bool paused_ = false;
    int64_t pausedAtMs_ = 0;
    std::vector<std::pair<int64_t, int64_t>> pauses_;
    int64_t stopMs_ = 0;
    bool printing_ = true;
    std::string failure_;
    // Per marker: its frames handed over while not paused, and while paused.
    std::map<int64_t, std::pair<int64_t, int64_t>> delivered_;
};

// The other side of a call played through the scripted server into a real SystemAudioRecorder
// at 16 kHz; the server delivers what the device said in pieces of 10 to 100 ms.
class StallingCallAudio : public ScriptedCallAudio
{
public:
    static constexpr int rate = 16000;

    // `tick` runs every step after the server's work, with the clock's time in milliseconds.
    explicit StallingCallAudio(const QString& path,
                               std::function<void(StallingCallAudio&, int64_t)> tick = {})
        : ScriptedCallAudio(path, rate), tick_(std::move(tick))
    {}

    SystemAudioRecorder& recorder() { return recorder_; }

protected:
    void begin() override { recorder_.prepare(path()); }
    void handOver(const float* samples, size_t frames) override
    {
        recorder_.handle(samples, frames, converter_);
    }
    void noticeStall(int64_t lastDeliveryMs) override
    {
        recorder_.markGap(at(lastDeliveryMs), true);
    }
    void pause() override { recorder_.pause(); }
    void resume() override { recorder_.resume(); }
    void stop() override { recorder_.finish(); }
    void step(int64_t ms) override
    {
        if (tick_)
            tick_(*this, ms);
    }
    int64_t nextDeliveryAfter(int64_t ms) override
    {
        static constexpr int64_t pieces[] = {20, 40, 10, 100, 30};
        return ms + pieces[piece_++ % std::size(pieces)];
    }

private:
    std::function<void(StallingCallAudio&, int64_t)> tick_;
    SystemAudioCallbacks callbacks_;
    SystemAudioRecorder recorder_{callbacks_, [this] { return at(nowMs()); }};
    StreamResampler converter_{rate, rate};
    size_t piece_ = 0;
};

// Stall sequences for the invariant: one stall; two and three close together with part of what
// was kept handed over between them (the first handover cutting a marker in two); a handover
// slower than the clock; handovers in pieces, with quiets between them shorter than the stall
// limit, the rest at once or at a pace; a part handed over and the rest lost, stopped as the live
// audio comes after it; a stall lost whole or in part, live audio, then a second stall a moment
// or 2 to 58 s later, handed over at once, in pieces or at a pace; a twenty second stall made up
// at a pace;
// each of the
// first ones with a pause through its last handover (what comes while paused is not written) and
// with a stop in its last stall. Each stall is noticed 1.5 s after the last delivery; the pauses
// and stops come after the last one was noticed.
struct StallSequence
{
    const char* why;
    std::vector<ServerEvent> events;
};
inline std::vector<StallSequence> stallSequences()
{
    using E = ServerEvent;
    const std::vector<E> one{{3000, E::freeze}, {5000, E::thaw}};
    const std::vector<E> two{
        {3000, E::freeze}, {5000, E::thaw, 1.3}, {5005, E::freeze}, {7005, E::thaw}};
    const std::vector<E> three{{2000, E::freeze},    {4000, E::thaw, 0.3}, {4005, E::freeze},
                               {6005, E::thaw, 1.0}, {6010, E::freeze},    {8010, E::thaw}};
    const std::vector<E> slow{{3000, E::freeze}, {5000, E::thaw, 0.0, 1.5}};
    // A stall at 3 s noticed at 4.5 s, then what the server kept handed over from 5 s on in
    // pieces of the given seconds, each followed by the given quiet in milliseconds, then the
    // rest at once or at a pace.
    const auto pieces = [](std::initializer_list<std::pair<double, int64_t>> handed,
                           double pace = 1.5, bool paced = false) {
        std::vector<E> events{{3000, E::freeze}};
        int64_t at = 5000;
        for (const auto& [seconds, quietMs] : handed) {
            events.push_back({at, E::thaw, seconds});
            events.push_back({at + 5, E::freeze});
            at += 5 + quietMs;
        }
        events.push_back(
            {at, E::thaw, paced ? 0.0 : std::numeric_limits<double>::infinity(), pace});
        return events;
    };
    const auto then = [](std::vector<E> events, std::initializer_list<E> more) {
        events.insert(events.end(), more);
        return events;
    };
    const auto stoppedAt = [](std::vector<E> events, int64_t at) {
        std::erase_if(events, [&](const E& e) { return e.atMs >= at; });
        events.push_back({at, E::stop});
        return events;
    };
    return {
        {"one stall", then(one, {{9000, E::stop}})},
        {"two stalls, part handed over between", then(two, {{11000, E::stop}})},
        {"three stalls, parts handed over between", then(three, {{13000, E::stop}})},
        {"a handover slower than the clock", then(slow, {{12000, E::stop}})},
        {"one stall, paused", then(one, {{4700, E::pause}, {5500, E::resume}, {9000, E::stop}})},
        {"two stalls, paused in the second",
         then(two, {{6700, E::pause}, {7500, E::resume}, {11000, E::stop}})},
        {"three stalls, paused in the third",
         then(three, {{7700, E::pause}, {8500, E::resume}, {13000, E::stop}})},
        {"a slow handover, paused through it",
         then(slow, {{4700, E::pause}, {9500, E::resume}, {13000, E::stop}})},
        {"one stall, stopped in it", stoppedAt(one, 4800)},
        {"two stalls, stopped in the second", stoppedAt(two, 6800)},
        {"three stalls, stopped in the third", stoppedAt(three, 7800)},
        {"a slow handover, stopped in it", stoppedAt(slow, 6500)},
        {"a piece, a second's quiet, then the rest",
         then(pieces({{0.5, 1000}}), {{9000, E::stop}})},
        {"five small pieces slower than the clock, then the rest",
         then(pieces({{0.2, 200}, {0.1, 500}, {0.3, 300}, {0.1, 600}, {0.2, 450}}),
              {{12000, E::stop}})},
        {"pieces with quiets just short of the stall limit",
         then(pieces({{0.3, 1490}, {0.2, 1490}, {0.4, 1490}}), {{14000, E::stop}})},
        {"a piece, then the rest at a pace",
         then(pieces({{0.5, 1000}}, 1.5, true), {{14000, E::stop}})},
        {"pieces, then the rest at a pace a little faster than the clock",
         then(pieces({{0.2, 700}, {0.3, 1200}}, 1.2, true), {{24000, E::stop}})},
        {"a piece, stopped in the quiet after it", stoppedAt(pieces({{0.5, 1000}}), 5600)},
        {"a part handed over, the rest lost, stopped as the live audio comes",
         {{3000, E::freeze}, {6200, E::thaw, 1.2, 1.5, true}, {6400, E::stop}}},
        {"a stall lost whole, live audio, then a stall handed over at once",
         {{3000, E::freeze},
          {8000, E::thaw, 0.0, 1.5, true},
          {12000, E::freeze},
          {16000, E::thaw},
          {20000, E::stop}}},
        {"a stall lost in part, live audio, then a stall handed over in pieces",
         {{3000, E::freeze},
          {8000, E::thaw, 1.2, 1.5, true},
          {12000, E::freeze},
          {16000, E::thaw, 0.6},
          {16005, E::freeze},
          {16500, E::thaw, 0.3},
          {16505, E::freeze},
          {17200, E::thaw},
          {21000, E::stop}}},
        {"a stall lost in part, then a stall twenty seconds later made up at a pace",
         {{3000, E::freeze},
          {6000, E::thaw, 0.2, 1.5, true},
          {26000, E::freeze},
          {30000, E::thaw, 0.0, 1.5},
          {42000, E::stop}}},
        {"a stall lost whole, a moment of live audio, then a stall handed over at once",
         {{3000, E::freeze},
          {6000, E::thaw, 0.0, 1.5, true},
          {6250, E::freeze},
          {9000, E::thaw},
          {12000, E::stop}}},
        {"a stall lost in part, live audio, then a stall two seconds later",
         {{3000, E::freeze},
          {6000, E::thaw, 0.7, 1.5, true},
          {8000, E::freeze},
          {10000, E::thaw},
          {13000, E::stop}}},
        {"a stall lost whole, then a stall 58 seconds later",
         {{3000, E::freeze},
          {6000, E::thaw, 0.0, 1.5, true},
          {64000, E::freeze},
          {67000, E::thaw},
          {70000, E::stop}}},
        {"a twenty second stall made up at half again the clock's pace",
         {{3000, E::freeze}, {23000, E::thaw, 0.0, 1.5}, {70000, E::stop}}},
    };
}

} // namespace quillmere::test
