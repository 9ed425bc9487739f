#pragma once

namespace quillmere::QMSpacing {

// Gaps between and around views, in device-independent pixels.
inline constexpr int s8 = 8;
inline constexpr int s12 = 12;
inline constexpr int s16 = 16;
inline constexpr int s24 = 24;
inline constexpr int s32 = 32;

} // namespace quillmere::QMSpacing
