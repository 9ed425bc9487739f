#pragma once

#include <QDialog>
#include <QUuid>

#include <optional>

class QComboBox;

namespace quillmere {

class AppModel;

// A small "Tag this call" sheet: a company and a person chosen from the account directory. With
// a meeting it tags that meeting; without one it sets the tag the next call starts with. The
// accounts screens bring the full sheet; the panel opens this one until then.
class CallTagSheet : public QDialog
{
    Q_OBJECT
public:
    CallTagSheet(AppModel& model, std::optional<QUuid> sessionID, QWidget* parent);

    QComboBox* accountMenu() const { return accounts_; }
    QComboBox* contactMenu() const { return contacts_; }

private:
    void save();

    AppModel& model_;
    std::optional<QUuid> sessionID_;
    QComboBox* accounts_;
    QComboBox* contacts_;
};

} // namespace quillmere
