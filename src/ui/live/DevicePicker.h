#pragma once

#include "ui/live/LivePanelLogic.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace quillmere {

// One device menu under its section label: "System default", then the devices. It shows the
// model's selection and reports only the user's choices; refilling the menu reports nothing.
class DevicePicker : public QWidget
{
    Q_OBJECT
public:
    DevicePicker(const QString& title, QWidget* parent = nullptr);

    // Refills the menu when the entries changed and shows `selected`, without reporting.
    void setEntries(const QList<LivePanelLogic::PickerEntry>& entries,
                    const std::optional<QString>& selected);
    // The column under the menu, for what the picker carries (a link, the microphone status).
    QVBoxLayout* column() const { return column_; }

Q_SIGNALS:
    void chosen(const std::optional<QString>& uid);

private:
    QComboBox* menu_;
    QVBoxLayout* column_;
    QList<LivePanelLogic::PickerEntry> entries_;
};

} // namespace quillmere
