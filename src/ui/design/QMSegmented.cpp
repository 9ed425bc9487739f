/*
 * Builds a row of checkable buttons in an exclusive group, using each title's position as its
 * button id. That one number serves as segment index, checked id and argument of activated(). The
 * signal is wired to the group's idClicked, which follows a click and not setChecked(), and this
 * is what keeps setCurrentIndex() quiet.
 */
#include "ui/design/QMSegmented.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>

namespace quillmere {

namespace {

// A segment. Fusion draws a checked button a shade darker than the others, which the dark look
// all but hides: the chosen segment is filled in the selection colours, as a chosen sidebar row.
class Segment : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Only the checked state is drawn by hand, with fill, text and focus frame; an icon set on
        // a segment would not show while it is chosen.
        if (!isChecked()) {
            QPushButton::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = palette().color(QPalette::Highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? fill.darker(110) : fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.setFont(font());
        // TextShowMnemonic turns the doubled ampersands made in the constructor back into single
        // ones, as the base class does for unchecked segments.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(3, 3, -3, -3);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
};

} // namespace

QMSegmented::QMSegmented(const QStringList& titles, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        // A copy, because replace() edits in place. "R&D" becomes "R&&D", which is shown as "R&D"
        // instead of making D a shortcut key.
        QString title = titles[i];
        auto* button = new Segment(title.replace(QLatin1Char('&'), QLatin1String("&&")), this);
        button->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press a segment.
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(button, i);
        row->addWidget(button);
    }
    if (!titles.isEmpty())
        segment(0)->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, &QMSegmented::activated);
}

int QMSegmented::currentIndex() const
{
    // The result is -1 when the row was built without titles, as nothing is checked then.
    return group_->checkedId();
}

void QMSegmented::setCurrentIndex(int index)
{
    // An index outside the row finds no button, and the choice stays as it was.
    if (QPushButton* button = segment(index))
        button->setChecked(true);
}

QPushButton* QMSegmented::segment(int index) const
{
    return qobject_cast<QPushButton*>(group_->button(index));
}

int QMSegmented::count() const
{
    return int(group_->buttons().size());
}

} // namespace quillmere
