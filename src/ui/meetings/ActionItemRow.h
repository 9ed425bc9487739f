#pragma once

#include "records/ActionItem.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace quillmere {

class QMPlainButton;
class QMText;
class TagChip;

// One action item: the done box, its text with the owner (and, on the meeting screen, due)
// tags, the Reminders control and the trash. Both the meeting screen and the action items
// screen show items with it; the row asks, its owner carries the request out.
class ActionItemRow : public QWidget
{
    Q_OBJECT
public:
    ActionItemRow(bool showDueTag, QMargins padding, QWidget* parent = nullptr);

    void setItem(const ActionItem& item);
    const ActionItem& item() const { return item_; }

Q_SIGNALS:
    void toggleRequested();
    void sendRequested();
    void deleteRequested();

private:
    bool showDueTag_;
    ActionItem item_;
    bool shown_ = false;
    QMPlainButton* doneBox_;
    QMText* text_;
    QWidget* tagRow_;
    QHBoxLayout* tagLayout_;
    QList<TagChip*> tags_;
    QMPlainButton* send_;
    QMPlainButton* sent_;
};

} // namespace quillmere
