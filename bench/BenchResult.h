#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace quillmere::bench {

// How a figure meets its target.
enum class Goal {
    below,   // strictly under it: a time or a size with a limit
    atMost,  // at it or under
    atLeast, // at it or over: a rate, a ratio to a baseline that must be reached
};

// Prints the line a script reads for one target and returns whether it was met:
//   RESULT <benchmark> <measure> value=<number> target=<number> unit=<unit> met=<yes|no>
// The benchmark is the program's own name without its "bench_" prefix; `measure` and `unit` are
// single words. Printed after the benchmark's own lines, one per target.
inline bool result(const std::string& measure, double value, Goal goal, double target,
                   const char* unit)
{
    const bool met = goal == Goal::below    ? value < target
                     : goal == Goal::atMost ? value <= target
                                            : value >= target;
    const char* program = program_invocation_short_name;
    if (std::strncmp(program, "bench_", 6) == 0)
        program += 6;
    std::printf("RESULT %s %s value=%.6g target=%.6g unit=%s met=%s\n", program, measure.c_str(),
                value, target, unit, met ? "yes" : "no");
    std::fflush(stdout);
    return met;
}

} // namespace quillmere::bench
