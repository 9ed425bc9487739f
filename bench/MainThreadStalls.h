#pragma once

#include "BenchClocks.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace quillmere::bench {

// Stalls of the main thread, seen by a timer ticking on it every few milliseconds: a late tick
// shows how long the event loop was held. A gap between ticks is wall-clock time, which on a
// loaded machine includes time the system gave to other programs; the main thread's own
// processor time over the same gap is the part of a stall that no other program caused.
class MainThreadStalls
{
public:
    // A stretch of own work between two ticks, stamped on CLOCK_MONOTONIC (see monotonicNs()).
    struct Stall
    {
        qint64 busyNs;
        qint64 fromNs;
        qint64 toNs;
    };
    // One tick: the wall-clock gap since the tick before, the own work in that gap (0 when there
    // was no baseline yet), and when it came, counted from the start.
    struct Tick
    {
        qint64 gapNs;
        qint64 busyNs;
        qint64 atNs;
    };
    // Where the first stretch of own work is counted from: the start, or the first tick, which
    // leaves out work done right after the start (a call timed on its own, for one).
    enum class OwnWorkFrom { start, firstTick };

    explicit MainThreadStalls(int intervalMs = 1)
    {
        // Qt keeps timers this short precise anyway; saying so keeps them that way.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    MainThreadStalls(const MainThreadStalls&) = delete;
    MainThreadStalls& operator=(const MainThreadStalls&) = delete;

    // Keeps every tick, with room for `expected` of them made up front: growing the list inside
    // a tick would count as a stall.
    void keepTicks(size_t expected)
    {
        keepTicks_ = true;
        ticks_.reserve(expected);
    }
    // Runs on the main thread after each tick is recorded.
    void setOnTick(std::function<void()> onTick) { onTick_ = std::move(onTick); }

    // Starts ticking, or starts over: every figure is cleared and the first gap counts from now.
    void start(OwnWorkFrom ownWorkFrom = OwnWorkFrom::start)
    {
        ticks_.clear();
        stalls_.clear();
        longestGapNs_ = longestGapAtNs_ = longestBusyNs_ = longestBusyAtNs_ = 0;
        clock_.start();
        lastTickNs_ = 0;
        hasBaseline_ = ownWorkFrom == OwnWorkFrom::start;
        lastCpuNs_ = threadCpuNs();
        lastMonotonicNs_ = monotonicNs();
        timer_.start();
    }
    void stop() { timer_.stop(); }

    qint64 longestGapNs() const { return longestGapNs_; }
    // When the longest gap ended, counted from the start.
    qint64 longestGapAtNs() const { return longestGapAtNs_; }
    qint64 longestBusyNs() const { return longestBusyNs_; }
    qint64 longestBusyAtNs() const { return longestBusyAtNs_; }
    // Every tick, when they are kept.
    const std::vector<Tick>& ticks() const { return ticks_; }
    // The longest stretches of own work over 5 ms, the longest first; at most five.
    const std::vector<Stall>& stalls() const { return stalls_; }

    // One line per kept stall. Sampling the main thread with `perf record -k CLOCK_MONOTONIC`
    // shows what ran between these monotonic times.
    void printStalls() const
    {
        for (const Stall& stall : stalls_)
            std::printf("stall of %.2f ms of own work between ticks at monotonic %.6f and %.6f s\n",
                        double(stall.busyNs) / 1e6, double(stall.fromNs) / 1e9,
                        double(stall.toNs) / 1e9);
    }

private:
    static constexpr qint64 stallThresholdNs = 5'000'000;
    static constexpr size_t keptStalls = 5;

    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 gap = now - lastTickNs_;
        if (gap > longestGapNs_) {
            longestGapNs_ = gap;
            longestGapAtNs_ = now;
        }
        lastTickNs_ = now;
        const qint64 cpu = threadCpuNs();
        const qint64 monotonic = monotonicNs();
        const qint64 busy = hasBaseline_ ? cpu - lastCpuNs_ : 0;
        if (hasBaseline_ && busy > longestBusyNs_) {
            longestBusyNs_ = busy;
            longestBusyAtNs_ = now;
        }
        if (hasBaseline_ && busy > stallThresholdNs) {
            stalls_.push_back({busy, lastMonotonicNs_, monotonic});
            std::sort(stalls_.begin(), stalls_.end(),
                      [](const Stall& a, const Stall& b) { return a.busyNs > b.busyNs; });
            if (stalls_.size() > keptStalls)
                stalls_.pop_back();
        }
        hasBaseline_ = true;
        lastCpuNs_ = cpu;
        lastMonotonicNs_ = monotonic;
        if (keepTicks_)
            ticks_.push_back({gap, busy, now});
        if (onTick_)
            onTick_();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    std::function<void()> onTick_;
    bool keepTicks_ = false;
    std::vector<Tick> ticks_;
    std::vector<Stall> stalls_;
    qint64 lastTickNs_ = 0;
    qint64 lastCpuNs_ = 0;
    qint64 lastMonotonicNs_ = 0;
    bool hasBaseline_ = false;
    qint64 longestGapNs_ = 0;
    qint64 longestGapAtNs_ = 0;
    qint64 longestBusyNs_ = 0;
    qint64 longestBusyAtNs_ = 0;
};

} // namespace quillmere::bench
