#pragma once

#include "records/CallSession.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace quillmere {

class ActionItemList;
class AppModel;
class QMDegradedNotice;

// A meeting's action items, with the last problem sending one to Reminders above them.
class ActionItemsSection : public QWidget
{
    Q_OBJECT
public:
    explicit ActionItemsSection(AppModel& model, QWidget* parent = nullptr);

    void update(const CallSession& session, const std::optional<QString>& remindersError);

private:
    QMDegradedNotice* remindersError_;
    ActionItemList* list_;
};

} // namespace quillmere
