#pragma once

#include <QElapsedTimer>

#include <time.h>

namespace quillmere::bench {

// The calling thread's own processor time, which other programs on a busy machine do not
// inflate, in nanoseconds.
inline qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The whole process's processor time, all its threads together, in nanoseconds.
inline qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline double threadMilliseconds()
{
    return double(threadCpuNs()) / 1e6;
}

// CLOCK_MONOTONIC in nanoseconds: the clock `perf record -k CLOCK_MONOTONIC` stamps samples with,
// so that the samples of a moment the benchmark reports can be picked out.
inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace quillmere::bench
