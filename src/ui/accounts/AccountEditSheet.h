#pragma once

#include "ui/accounts/AccountEditTarget.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quillmere {

class AppModel;

// Creates an account or renames one. Nothing is written before "Add" or "Save"; a blank name
// keeps that button disabled.
class AccountEditSheet : public QDialog
{
    Q_OBJECT
public:
    AccountEditSheet(AppModel& model, AccountEditTarget target, QWidget* parent);

    const AccountEditTarget& target() const { return target_; }

private:
    void save();

    AppModel& model_;
    AccountEditTarget target_;
    QLineEdit* name_;
    QPushButton* confirm_;
};

} // namespace quillmere
