#include "ui/meetings/ActionItemList.h"

#include "app/AppModel.h"
#include "app/CalendarReminders.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/meetings/ActionItemRow.h"
#include "ui/meetings/Divider.h"
#include "ui/meetings/MeetingSectionsLogic.h"

#include <QSet>
#include <QVBoxLayout>

namespace quillmere {

namespace L = MeetingSectionsLogic;

ActionItemList::ActionItemList(AppModel& model, bool showDueTags, QMargins rowPadding,
                               QWidget* parent)
    : QWidget(parent), model_(model), showDueTags_(showDueTags), rowPadding_(rowPadding)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void ActionItemList::setItems(const QUuid& sessionID, const QList<ActionItem>& items)
{
    sessionID_ = sessionID;
    QSet<QUuid> kept;
    for (const ActionItem& item : items)
        kept.insert(item.id);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        layout_->removeWidget(it.value());
        delete it.value();
        it = rows_.erase(it);
    }

    // Rows in the items' order, a divider after each but the last; widgets already in place
    // stay where they are.
    int position = 0;
    qsizetype dividersUsed = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ActionItem& item = items[i];
        ActionItemRow* row = rows_.value(item.id);
        if (!row) {
            row = new ActionItemRow(showDueTags_, rowPadding_, this);
            const QUuid itemID = item.id;
            connect(row, &ActionItemRow::toggleRequested, this,
                    [this, itemID] { model_.toggleActionItem(sessionID_, itemID); });
            connect(row, &ActionItemRow::sendRequested, this, [this, row] {
                model_.calendarReminders().sendToReminders(row->item(), sessionID_);
            });
            connect(row, &ActionItemRow::deleteRequested, this,
                    [this, row] { askToDelete(row->item()); });
            rows_.insert(item.id, row);
        }
        row->setItem(item);
        if (layout_->indexOf(row) != position) {
            layout_->removeWidget(row);
            layout_->insertWidget(position, row);
        }
        ++position;
        if (L::dividerAfter(i, items.size())) {
            if (dividersUsed == dividers_.size())
                dividers_.append(new Divider(this));
            QWidget* divider = dividers_[dividersUsed++];
            if (layout_->indexOf(divider) != position) {
                layout_->removeWidget(divider);
                layout_->insertWidget(position, divider);
            }
            ++position;
        }
    }
    while (dividers_.size() > dividersUsed) {
        QWidget* divider = dividers_.takeLast();
        layout_->removeWidget(divider);
        delete divider;
    }
}

void ActionItemList::askToDelete(const ActionItem& item)
{
    if (deleteAlert_)
        deleteAlert_->close();
    deleting_ = item;
    using Role = QMConfirmDialog::Role;
    // The alert deletes the item it was opened for, in the meeting it belongs to.
    auto* alert =
        new QMConfirmDialog(L::actionItemDeleteTitle(item), QString::fromUtf8(L::deleteItemMessage),
                            {{QStringLiteral("Cancel"), Role::cancel, {}},
                             {QStringLiteral("Delete"), Role::destructive,
                              [this, sessionID = sessionID_, itemID = item.id] {
                                  model_.deleteActionItem(sessionID, itemID);
                              }}},
                            this);
    alert->setObjectName(QStringLiteral("actionItems.deleteAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However it goes away, no confirmation is open any more.
    connect(alert, &QDialog::finished, this, [this] { deleting_.reset(); });
    deleteAlert_ = alert;
    alert->open();
}

} // namespace quillmere
