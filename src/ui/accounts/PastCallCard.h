#pragma once

#include "records/CallSession.h"
#include "ui/design/QMCard.h"

class QMouseEvent;

namespace quillmere {

class MaxLinesLabel;
class QMText;

// The card of one past meeting: its title (or its start when it has none), the date, and the
// start of its summary. Clicking it, or Enter while it has focus, activates it.
class PastCallCard : public QMCard
{
    Q_OBJECT
public:
    explicit PastCallCard(QWidget* parent = nullptr);

    void setSession(const CallSession& session);

Q_SIGNALS:
    void activated(const QUuid& sessionID);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUuid sessionID_;
    QMText* title_;
    QMText* date_;
    MaxLinesLabel* summary_;
    QMText* noSummary_;
    bool pressed_ = false;
};

} // namespace quillmere
