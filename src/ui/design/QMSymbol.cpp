/*
 * Turns bundled SVG files into single-colour pixmaps and keeps them in memory. pixmap() does the
 * work: it looks up a key, and on a miss renders the drawing, recolours it and stores the result;
 * paint() and icon() both go through it. The cache is a static hash without a lock or a limit, so
 * calls belong on the GUI thread, and each new size or colour adds an entry that stays.
 */
#include "ui/design/QMSymbol.h"

#include "ui/design/QMTheme.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <cmath>

namespace quillmere::QMSymbol {

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

QByteArray svgData(const QString& name, bool bold)
{
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // Bold works by editing the SVG text: strokes of 2 become 3 and 2.5 become 3.5, while strokes
    // of other widths or written in another way stay as they are. The closing quote in the pattern
    // keeps "2" from matching "2.5".
    if (bold) {
        data.replace("stroke-width=\"2.5\"", "stroke-width=\"3.5\"");
        data.replace("stroke-width=\"2\"", "stroke-width=\"3\"");
    }
    return data;
}

} // namespace

bool exists(const QString& name)
{
    return QFile::exists(resourcePath(name));
}

QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal devicePixelRatio,
               bool bold)
{
    static QHash<QString, QPixmap> cache;
    // Everything that affects the pixels must be in the key, or one variant would be returned for
    // another.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name)
                            .arg(size)
                            .arg(color.name(QColor::HexArgb))
                            .arg(devicePixelRatio)
                            .arg(bold);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    // Real pixels, rounded up: size 15 at a ratio of 1.25 is 18.75, so 19. The minimum of 1 avoids
    // a null image, which could not be painted on.
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is moved into the pixmap below. A name
        // without a file gives empty data, hence a transparent pixmap, which is cached like the
        // others.
        QSvgRenderer renderer(svgData(name, bold));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // The drawing's own colour is ignored: only its coverage is kept, in the wanted colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // With the ratio set, a 24-pixel image made for size 16 at 1.5 is drawn 16 units wide.
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
           bool bold)
{
    // The largest square that fits, centred: a box 20 wide and 16 high gives size 16, moved 2 to
    // the right.
    const qreal size = std::min(box.width(), box.height());
    const QPixmap pm = pixmap(name, size, color, painter.device()->devicePixelRatioF(), bold);
    const QPointF topLeft(box.x() + (box.width() - size) / 2, box.y() + (box.height() - size) / 2);
    painter.drawPixmap(topLeft, pm);
}

QIcon icon(const QString& name, const QWidget* widget)
{
    // The colour is fixed when the icon is made, so a caller must ask for a new icon after the
    // theme changes. The widget must not be null.
    return QIcon(pixmap(name, 16, QMTheme::color(widget, QMColor::Token::text),
                        widget->devicePixelRatioF()));
}

} // namespace quillmere::QMSymbol
