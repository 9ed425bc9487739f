#pragma once

// The numbers a benchmark takes on its command line. A mistyped one ends the program with a
// message: read as 0 or as a prefix, it would quietly measure something else.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillmere::bench {

// Run before a rejected argument ends the program, which skips the destructors: the isolated
// folders' removal.
inline void (*cleanUpBeforeRejecting)() = nullptr;

[[noreturn]] inline void rejectArgument(const char* name, const char* kind, const char* text)
{
    std::fprintf(stderr, "%s must be %s, not \"%s\"\n", name, kind, text);
    if (cleanUpBeforeRejecting)
        cleanUpBeforeRejecting();
    std::exit(2);
}

// `text`, the argument called `name` in the usage line, as a whole number of at least 1.
inline int wholeNumber(const char* text, const char* name)
{
    const char* end = text + std::strlen(text);
    int value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value < 1)
        rejectArgument(name, "a whole number of at least 1", text);
    return value;
}

// `text`, the argument called `name` in the usage line, as a number above 0.
inline double positiveNumber(const char* text, const char* name)
{
    const char* end = text + std::strlen(text);
    double value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || !(value > 0) || !std::isfinite(value))
        rejectArgument(name, "a number above 0", text);
    return value;
}

} // namespace quillmere::bench
