#pragma once

#include "ui/accounts/ContactEditTarget.h"

#include <QDialog>
#include <QUuid>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quillmere {

class AppModel;

// Creates or edits a person: name, optional e-mail and a company, which may be a new one typed
// into the sheet. Nothing is written before "Add" or "Save".
class ContactEditSheet : public QDialog
{
    Q_OBJECT
public:
    ContactEditSheet(AppModel& model, ContactEditTarget target, QWidget* parent);

    const ContactEditTarget& target() const { return target_; }
    // The picker's selection: no company, an account, or the new-company tag.
    std::optional<QUuid> accountID() const { return accountID_; }

private:
    void fillPicker();
    void pickerChosen(int index);
    void follow();
    void save();

    AppModel& model_;
    ContactEditTarget target_;
    std::optional<QUuid> accountID_;
    QLineEdit* name_;
    QLineEdit* email_;
    QComboBox* picker_;
    QLineEdit* newCompany_;
    QPushButton* confirm_;
};

} // namespace quillmere
