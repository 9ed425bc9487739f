#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class QDateTimeEdit;

namespace quillmere {

class PendingUpdateManager;

// The sheet that moves a staged update's install time: a date and time no earlier than now,
// written to the manager at every change.
class ReschedulePicker : public QDialog
{
    Q_OBJECT
public:
    ReschedulePicker(PendingUpdateManager& manager, QDateTime now, QWidget* parent = nullptr);

private:
    PendingUpdateManager& manager_;
    QDateTimeEdit* editor_;
};

} // namespace quillmere
