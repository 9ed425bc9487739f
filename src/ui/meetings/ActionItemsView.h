#pragma once

#include "ui/design/CoalescedRefresh.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class ActionItemList;
class AppModel;
class QMDegradedNotice;
class QMSegmented;
class QMText;

// Every meeting's action items, open or completed, one card per meeting in stored order. Each
// time the screen is built it starts on the open items.
class ActionItemsView : public QWidget
{
    Q_OBJECT
public:
    explicit ActionItemsView(AppModel& model, QWidget* parent = nullptr);

    bool showCompleted() const { return showCompleted_; }
    void setShowCompleted(bool completed);

private:
    class Card;

    void refresh();

    AppModel& model_;
    bool showCompleted_ = false;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
    QMSegmented* segments_;
    QMDegradedNotice* remindersError_;
    QWidget* emptyBox_;
    QMText* empty_;
    QVBoxLayout* cardsLayout_;
    QHash<QUuid, Card*> cards_;
};

} // namespace quillmere
