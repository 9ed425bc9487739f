#pragma once

#include "records/ActionItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quillmere {

class ActionItemRow;
class AppModel;
class QMConfirmDialog;

// The rows of one meeting's action items, stacked without gaps with a divider between two
// rows, keyed by item id so a row keeps its place and state across changes. Each control calls
// the model; the trash asks first.
class ActionItemList : public QWidget
{
    Q_OBJECT
public:
    ActionItemList(AppModel& model, bool showDueTags, QMargins rowPadding,
                   QWidget* parent = nullptr);

    void setItems(const QUuid& sessionID, const QList<ActionItem>& items);
    ActionItemRow* row(const QUuid& itemID) const { return rows_.value(itemID); }
    // The item whose delete confirmation is open.
    const std::optional<ActionItem>& deletingActionItem() const { return deleting_; }

private:
    void askToDelete(const ActionItem& item);

    AppModel& model_;
    bool showDueTags_;
    QMargins rowPadding_;
    QUuid sessionID_;
    QVBoxLayout* layout_;
    QHash<QUuid, ActionItemRow*> rows_;
    QList<QWidget*> dividers_;
    std::optional<ActionItem> deleting_;
    QPointer<QMConfirmDialog> deleteAlert_;
};

} // namespace quillmere
