#include "ui/design/QMSegmented.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace quillmere {

QMSegmented::QMSegmented(const QStringList& titles, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        QString title = titles[i];
        auto* button = new QPushButton(title.replace(QLatin1Char('&'), QLatin1String("&&")), this);
        button->setCheckable(true);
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
    return group_->checkedId();
}

void QMSegmented::setCurrentIndex(int index)
{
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
