#include "ui/design/QMFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillmere::QMFont {

namespace {

// Ratios of the text styles to the body style (large title 26, title 3 15, caption 10, body 13).
constexpr qreal titleRatio = 26.0 / 13.0;
constexpr qreal sectionRatio = 15.0 / 13.0;
constexpr qreal captionRatio = 10.0 / 13.0;

qreal logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// Qt's pixel sizes are whole numbers; point sizes are not, so 12.5 goes through points. No style
// goes below the smallest readable size, however small the desktop's body font.
QFont sized(QFont font, qreal pixels, std::optional<QFont::Weight> weight)
{
    font.setPointSizeF(std::max(pixels, smallestPixels) * 72.0 / logicalDpi());
    if (weight)
        font.setWeight(*weight);
    return font;
}

} // namespace

qreal pixelsOf(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

qreal bodyPixels()
{
    return pixelsOf(QGuiApplication::font());
}

QFont system(qreal pixels, std::optional<QFont::Weight> weight)
{
    return sized(QGuiApplication::font(), pixels, weight);
}

QFont monospaced(qreal pixels, std::optional<QFont::Weight> weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixels, weight);
}

QFont font(Token token)
{
    const qreal body = bodyPixels();
    switch (token) {
    case Token::title:
        return system(body * titleRatio, QFont::DemiBold);
    case Token::section:
        return system(body * sectionRatio, QFont::DemiBold);
    case Token::body:
        return system(body);
    case Token::bodyMedium:
        return system(body, QFont::Medium);
    case Token::label:
        return system(body * captionRatio, QFont::Medium);
    case Token::caption:
        return system(body * captionRatio);
    case Token::mono:
        return monospaced(body * captionRatio);
    }
    return system(body);
}

} // namespace quillmere::QMFont
