#include "ui/knowledge/DropZone.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"
#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace quillmere {

DropZone::DropZone(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kbDropZone"));
    setAcceptDrops(true);
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromUtf8(KnowledgeBaseLogic::dropText));
    setProperty("qmColor", QStringLiteral("border"));
}

QSize DropZone::sizeHint() const
{
    return {240, 64};
}

void DropZone::setTargeted(bool targeted)
{
    if (targeted_ == targeted)
        return;
    targeted_ = targeted;
    setProperty("qmColor", targeted ? QStringLiteral("accent") : QStringLiteral("border"));
    update();
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal line = targeted_ ? 2 : 1;
    const QColor accent = QMTheme::color(this, QMColor::Token::accent);
    // The line lies wholly inside the shape.
    const QRectF shape = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const qreal radius = QMRadius::card - 1;
    QPainterPath path;
    path.addRoundedRect(shape, radius - line / 2, radius - line / 2);
    if (targeted_) {
        QColor wash = accent;
        wash.setAlphaF(0.06);
        p.fillPath(path, wash);
    }
    QPen pen(targeted_ ? accent : QMTheme::color(this, QMColor::Token::border), line);
    // Dashes are counted in pen widths: 4 on and 3 off at either width.
    pen.setDashPattern({4 / line, 3 / line});
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    const QColor ink = targeted_ ? accent : QMTheme::color(this, QMColor::Token::textMuted);
    const QFont font = QMFont::system(12.5);
    const QString words = QString::fromUtf8(KnowledgeBaseLogic::dropText);
    const QFontMetricsF metrics(font);
    const qreal symbol = metrics.height();
    const qreal total = symbol + 6 + metrics.horizontalAdvance(words);
    const qreal left = (width() - total) / 2;
    const qreal top = (height() - symbol) / 2;
    QMSymbol::paint(p, QStringLiteral("arrow.down.doc"), QRectF(left, top, symbol, symbol), ink);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(left + symbol + 6, 0, total, height()), Qt::AlignVCenter | Qt::AlignLeft,
               words);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setTargeted(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void DropZone::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    setTargeted(false);
    // Connecting a dropped folder scans it: not while the file manager waits for the drop.
    QTimer::singleShot(0, this, [this, urls] { Q_EMIT dropped(urls); });
}

} // namespace quillmere
