#include "ui/design/QMText.h"

#include "ui/design/QMTheme.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {

QLayoutItem* itemOf(QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return item;
        if (QLayout* inner = item->layout())
            if (QLayoutItem* found = itemOf(inner, widget))
                return found;
    }
    return nullptr;
}

} // namespace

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
    alignmentSet_ = true;
    if (alignment_ == alignment)
        return;
    alignment_ = alignment;
    update();
}

Qt::Alignment QMText::alignment() const
{
    if (alignmentSet_)
        return alignment_;
    const Qt::Alignment placed = placement() & Qt::AlignHorizontal_Mask;
    return placed ? placed : Qt::AlignLeft;
}

Qt::Alignment QMText::placement() const
{
    QWidget* parent = parentWidget();
    QLayout* layout = parent ? parent->layout() : nullptr;
    const QLayoutItem* item = layout ? itemOf(layout, this) : nullptr;
    return item ? item->alignment() : Qt::Alignment();
}

int QMText::placedWidth(int width) const
{
    width = std::min(width, maximumWidth());
    if (placement() & Qt::AlignHorizontal_Mask)
        width = std::min(width, std::max(sizeHint().width(), minimumWidth()));
    return width;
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
    const Qt::Alignment aligned = alignment();
    option.setAlignment(aligned);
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
        line.setLineWidth(width >= 0 && (wrap_ || aligned != Qt::AlignLeft) ? width : 1e6);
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
    QTextLayout layout;
    return {wanted, int(std::ceil(lay(layout, std::min(wanted, maximumWidth()))))};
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
    // Layouts ask at the width of the whole cell, but an aligned or width-capped text is laid
    // out narrower: answer for the width it will really have, or it is shorter than its lines.
    QTextLayout layout;
    return int(std::ceil(lay(layout, placedWidth(width))));
}

void QMText::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    lay(layout, wrap_ || alignment() != Qt::AlignLeft ? width() : -1);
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
