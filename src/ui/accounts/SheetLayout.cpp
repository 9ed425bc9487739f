#include "ui/accounts/SheetLayout.h"

#include <QVBoxLayout>
#include <QWidget>

namespace quillmere {

QVBoxLayout* fixedWidthColumn(QWidget* sheet, int width)
{
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new QWidget(sheet);
    content->setFixedWidth(width);
    outer->addWidget(content);
    return new QVBoxLayout(content);
}

} // namespace quillmere
