#pragma once

#include "records/CallSession.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace quillmere {

class PastCallCard;

// The past calls of an account or a person page: one card per meeting, newest first, each
// activating its meeting. Cards are kept by meeting id across refreshes, so focus and the scroll
// position stay where they were.
class PastCallList : public QWidget
{
    Q_OBJECT
public:
    explicit PastCallList(QWidget* parent = nullptr);

    void setSessions(const QList<CallSession>& calls);
    // Removes every card at once.
    void clear();

Q_SIGNALS:
    void meetingActivated(const QUuid& sessionID);

private:
    QVBoxLayout* layout_;
    QHash<QUuid, PastCallCard*> cards_;
};

} // namespace quillmere
