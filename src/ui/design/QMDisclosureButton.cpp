/*
 * Paints a chevron into the left margin of a button whose label is an ordinary child widget. A
 * click does not fold anything here: the owner handles the button's signal and calls setOpen().
 * Changes of state or of the spoken names end in restate(), which brings the property, the
 * accessible name and the picture in line with open_.
 */
#include "ui/design/QMDisclosureButton.h"

#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace quillmere {

namespace {
constexpr int gap = 4;
}

QMDisclosureButton::QMDisclosureButton(QWidget* label, qreal chevronSize, QMColor::Token color,
                                       QWidget* parent)
    : QAbstractButton(parent), label_(label), chevronSize_(chevronSize), color_(color)
{
    auto* row = new QHBoxLayout(this);
    // Keeps the label clear of the painted chevron: a size of 9.5 rounds up to 10, plus the gap of
    // 4 makes 14. sizeHint() adds the same sum, so the two must change together.
    row->setContentsMargins(int(std::ceil(chevronSize_)) + gap, 0, 0, 0);
    row->setSpacing(0);
    // The label only shows; clicks anywhere on the row belong to the button.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    // Reachable with Tab, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color_)));
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    restate();
}

void QMDisclosureButton::setOpen(bool open)
{
    if (open_ == open)
        return;
    open_ = open;
    restate();
}

void QMDisclosureButton::setAccessibleNames(const QString& whenOpen, const QString& whenClosed)
{
    openName_ = whenOpen;
    closedName_ = whenClosed;
    restate();
}

QString QMDisclosureButton::symbol() const
{
    return open_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

void QMDisclosureButton::restate()
{
    setProperty("qmSymbol", symbol());
    setAccessibleName(open_ ? openName_ : closedName_);
    update();
}

QSize QMDisclosureButton::sizeHint() const
{
    const QSize label = label_->sizeHint();
    const int chevron = int(std::ceil(chevronSize_));
    return {chevron + gap + label.width(), std::max(chevron, label.height())};
}

void QMDisclosureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred vertically in the actual height: a chevron of 10 in a row of 20 starts at 5.
    const QRectF box(0, (height() - chevronSize_) / 2, chevronSize_, chevronSize_);
    QMSymbol::paint(p, symbol(), box, QMTheme::color(this, color_), true);
}

} // namespace quillmere
