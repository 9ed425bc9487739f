#include "ui/setup/WrappingCheckBox.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace quillmere {

namespace {

class ClickableText : public QMText
{
public:
    ClickableText(const QString& text, QCheckBox* box, QWidget* parent)
        : QMText(text, parent), box_(box)
    {}

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            box_->isEnabled())
            box_->click();
    }

private:
    QCheckBox* box_;
};

} // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent)
    : QWidget(parent), box_(new QCheckBox(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    box_->setAccessibleName(text);
    row->addWidget(box_, 0, Qt::AlignTop);
    label_ = new ClickableText(text, box_, this);
    label_->setFont(QMFont::font(QMFont::Token::bodyMedium));
    label_->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label_->setSizePolicy(policy);
    row->addWidget(label_, 1);
}

} // namespace quillmere
