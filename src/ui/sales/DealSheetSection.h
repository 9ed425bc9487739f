#pragma once

#include "ui/sales/SalesSection.h"

#include <QUuid>

namespace quillmere {

class QMText;

// The deal notes of every call with one account gathered into one sheet: the latest next step,
// need, budget, timeline, decision makers, competitors and recent objections. Read only. It
// shows only while the sales pack is on and a call with the account has deal notes; otherwise
// it is hidden and takes no room.
class DealSheetSection : public SalesSection
{
    Q_OBJECT
public:
    DealSheetSection(AppModel& model, const QUuid& accountID, QWidget* parent = nullptr);

    QUuid accountID() const { return accountID_; }

private:
    void refresh() override;

    const QUuid accountID_;
    QMText* caption_;
};

} // namespace quillmere
