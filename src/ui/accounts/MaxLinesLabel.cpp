#include "ui/accounts/MaxLinesLabel.h"

#include "ui/design/QMTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmere {

MaxLinesLabel::MaxLinesLabel(int maxLines, QMColor::Token color, QWidget* parent)
    : QWidget(parent), maxLines_(maxLines), color_(color)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
}

void MaxLinesLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QStringList MaxLinesLabel::linesAt(int width) const
{
    if (text_.isEmpty() || width <= 0)
        return {};
    // Line breaks in the text become line separators the layout breaks at.
    QString shown = text_;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    bool cut = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines_) {
            cut = true;
            break;
        }
        QString piece = shown.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    if (cut && !lines.isEmpty()) {
        const QFontMetricsF metrics(font());
        QString last = lines.takeLast();
        // Room for the ellipsis even when the line fills the width.
        const QString ellipsis(QChar(0x2026));
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > qreal(width))
            last.chop(1);
        lines << last + ellipsis;
    }
    return lines;
}

QStringList MaxLinesLabel::shownLines() const
{
    return linesAt(width());
}

int MaxLinesLabel::heightForWidth(int width) const
{
    const qsizetype count = linesAt(width).size();
    return int(std::ceil(count * QFontMetricsF(font()).lineSpacing()));
}

QSize MaxLinesLabel::sizeHint() const
{
    const int width = 300;
    return {width, heightForWidth(width)};
}

QSize MaxLinesLabel::minimumSizeHint() const
{
    return {0, QFontMetricsF(font()).lineSpacing() > 0 ? int(QFontMetricsF(font()).height()) : 0};
}

void MaxLinesLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QMTheme::color(this, color_));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}

void MaxLinesLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

} // namespace quillmere
