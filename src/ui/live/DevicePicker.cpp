#include "ui/live/DevicePicker.h"

#include "ui/design/QMLabel.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillmere {

DevicePicker::DevicePicker(const QString& title, QWidget* parent)
    : QWidget(parent), menu_(new QComboBox(this))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    column_->addWidget(new QMLabel(title));
    menu_->setObjectName(QStringLiteral("devicePicker.menu"));
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu_->setMinimumContentsLength(8);
    column_->addWidget(menu_);
    connect(menu_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < entries_.size())
            Q_EMIT chosen(entries_[index].second);
    });
}

void DevicePicker::setEntries(const QList<LivePanelLogic::PickerEntry>& entries,
                              const std::optional<QString>& selected)
{
    const QSignalBlocker blocker(menu_);
    if (entries != entries_) {
        entries_ = entries;
        menu_->clear();
        for (const auto& [name, uid] : entries_)
            menu_->addItem(name, uid ? QVariant(*uid) : QVariant());
    }
    const int index = LivePanelLogic::pickerIndex(entries_, selected);
    if (menu_->currentIndex() != index)
        menu_->setCurrentIndex(index);
}

} // namespace quillmere
