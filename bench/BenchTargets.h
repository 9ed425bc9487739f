#pragma once

// Targets that several benchmarks print their figures against.
namespace quillmere::bench::targets {

// The longest the main thread may be held by the app's own work before the window visibly
// stops answering.
inline constexpr double mainThreadStallMs = 20;
// One screen frame at 60 Hz: what changes within it looks immediate.
inline constexpr double screenFrameMs = 16;

} // namespace quillmere::bench::targets
