#pragma once

#include <QFont>

#include <optional>

namespace quillmere::QMFont {

// The text styles of the interface. Body is the desktop's own font; the others scale from it.
enum class Token { title, section, body, bodyMedium, label, caption, mono };

QFont font(Token token);

// The desktop font at a fixed size in device-independent pixels. Without a weight the font keeps
// the desktop's own weight rather than an explicit regular one.
QFont system(qreal pixels, std::optional<QFont::Weight> weight = std::nullopt);
// The desktop's fixed-pitch font at a fixed size.
QFont monospaced(qreal pixels, std::optional<QFont::Weight> weight = std::nullopt);

// The smallest text size, in device-independent pixels: the desktop's small font (8 points)
// at 96 dpi, rounded up. Every style above is at least this large.
inline constexpr qreal smallestPixels = 11;

// The body size in device-independent pixels, and a font's size in the same unit.
qreal bodyPixels();
qreal pixelsOf(const QFont& font);

} // namespace quillmere::QMFont
