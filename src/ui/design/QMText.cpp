#include "ui/design/QMText.h"

#include "ui/design/QMTheme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quillmere {

QMText::QMText(const QString& text, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    setColorToken(token_);
    setText(text);
}

void QMText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    textChanged();
}

void QMText::setColorToken(QMColor::Token token)
{
    token_ = token;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(token)));
    update();
}

void QMText::setWordWrap(bool wrap)
{
    if (wrap == wrap_)
        return;
    wrap_ = wrap;
    QSizePolicy policy(QSizePolicy::Preferred, wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    textChanged();
}

void QMText::setLineSpacing(qreal spacing)
{
    lineSpacing_ = spacing;
    textChanged();
}

void QMText::textChanged()
{
    updateGeometry();
    update();
}

void QMText::setAlignment(Qt::Alignment alignment)
{
    if (alignment_ == alignment)
        return;
    alignment_ = alignment;
    update();
}

qreal QMText::lay(QTextLayout& layout, qreal width) const
{
    QString shown = text_;
    shown.replace(u'\n', QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(wrap_ && width >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                           : QTextOption::NoWrap);
    option.setAlignment(alignment_);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (!first)
            y += lineSpacing_;
        first = false;
        // A line must be given a width to hold any text; unwrapped text gets all it needs.
        line.setLineWidth(width >= 0 && (wrap_ || alignment_ != Qt::AlignLeft) ? width : 1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return first ? QFontMetricsF(font()).height() : y;
}

qreal QMText::naturalWidth() const
{
    QTextLayout layout;
    lay(layout, -1);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return width;
}

QSize QMText::sizeHint() const
{
    const int width = int(std::ceil(naturalWidth()));
    if (!wrap_) {
        QTextLayout layout;
        return {width, int(std::ceil(lay(layout, -1)))};
    }
    // A wrapping text asks for a comfortable line, not the whole paragraph on one line.
    const int wanted = std::min(width, 360);
    return {wanted, heightForWidth(wanted)};
}

QSize QMText::minimumSizeHint() const
{
    if (!wrap_)
        return sizeHint();
    // The real height follows the width the layout gives (height for width); the minimum is
    // one line, else a narrow guess would hold the widget open at many lines.
    const int width = std::min(int(std::ceil(naturalWidth())), 60);
    return {width, int(std::ceil(QFontMetricsF(font()).height()))};
}

int QMText::heightForWidth(int width) const
{
    QTextLayout layout;
    return int(std::ceil(lay(layout, width)));
}

void QMText::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    lay(layout, wrap_ || alignment_ != Qt::AlignLeft ? width() : -1);
    QPainter p(this);
    p.setPen(QMTheme::color(this, token_));
    layout.draw(&p, QPointF(0, 0));
}

void QMText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        textChanged();
    QWidget::changeEvent(event);
}

} // namespace quillmere
