#pragma once

#include "app/UpcomingMeeting.h"
#include "ui/design/QMCard.h"

#include <QUuid>

namespace quillmere {

class QMPlainButton;
class QMText;

// One calendar call of the next day: who (company or person), when, and how many calls with
// them are stored. A card matched to a company opens its page.
class UpcomingMeetingCard : public QMCard
{
    Q_OBJECT
public:
    explicit UpcomingMeetingCard(QWidget* parent = nullptr);

    void setMeeting(const UpcomingMeeting& meeting, qsizetype pastCalls);
    // The company a click opens; none makes the card inert.
    std::optional<QUuid> accountID() const { return accountID_; }

Q_SIGNALS:
    void accountActivated(const QUuid& accountID);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMPlainButton* name_;
    QMText* time_;
    QMText* pastCalls_;
    std::optional<QUuid> accountID_;
};

} // namespace quillmere
