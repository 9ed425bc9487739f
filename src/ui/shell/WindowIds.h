#pragma once

namespace quillmere::WindowIds {

// The auxiliary windows, each opened at most once by its identifier from any screen.
inline constexpr char livePanel[] = "live-panel";
inline constexpr char salesPack[] = "sales-pack";
inline constexpr char audioTest[] = "audio-test";
inline constexpr char callLanguages[] = "call-languages";
inline constexpr char globalAsk[] = "global-ask";

} // namespace quillmere::WindowIds
