/*
 * Shows a check in progress as a capsule: a spinner and a fixed text laid out in a row, over a
 * background that paintEvent() fills. The children are given colour tokens once in the
 * constructor; on an appearance change the pill itself just repaints its background.
 */
#include "ui/design/QMCheckingPill.h"

#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillmere {

// The spinner starts without a parent; adding it to the row makes the pill its owner.
QMCheckingPill::QMCheckingPill(QWidget* parent)
    : QWidget(parent), spinner_(new QMSpinner(QMSpinner::Size::mini))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 2, 7, 2);
    row->setSpacing(5);
    spinner_->setObjectName(QStringLiteral("checkingPill.spinner"));
    spinner_->setColorToken(QMColor::Token::textSecondary);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    auto* text = new QMText(tr("CHECKING\u2026"));
    QFont f = QMFont::monospaced(10.5, QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    text->setFont(f);
    text->setColorToken(QMColor::Token::textSecondary);
    row->addWidget(text, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hiding the children lets a screen reader announce one full phrase in place of a spinner and
    // a clipped word.
    QMAccessibility::makeElement(this, QAccessible::StaticText,
                                 tr("Checking whether this answers your question"), true);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void QMCheckingPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius makes both ends semicircles, for example 10 at a height of 20.
    const qreal r = height() / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(rect(), r, r);
    p.fillPath(shape, QMTheme::color(this, QMColor::Token::surface2));
}

} // namespace quillmere
