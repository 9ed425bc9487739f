#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

namespace quillmere {

class AppModel;
class QMCard;
class QMText;
class SalesFieldRow;

// The deal notes of every call with one account gathered into one sheet: the latest next step,
// need, budget, timeline, decision makers, competitors and recent objections. Read only. It
// shows only while the sales pack is on and a call with the account has deal notes; otherwise
// it is hidden and takes no room.
class DealSheetSection : public QWidget
{
    Q_OBJECT
public:
    DealSheetSection(AppModel& model, const QUuid& accountID, QWidget* parent = nullptr);

    QUuid accountID() const { return accountID_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();

    AppModel& model_;
    const QUuid accountID_;
    QMCard* card_;
    QList<SalesFieldRow*> rows_;
    QMText* caption_;
    bool refreshPending_ = false;
};

} // namespace quillmere
