#pragma once

namespace quillmere::QMRadius {

// Corner radii: buttons, and cards and notices.
inline constexpr int control = 8;
inline constexpr int card = 10;

} // namespace quillmere::QMRadius
