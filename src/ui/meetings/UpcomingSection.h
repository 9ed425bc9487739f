#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace quillmere {

class AppModel;
class QMPlainButton;
class QMLabel;
class QMText;
class UpcomingMeetingCard;

// The calls of the next 24 hours above the meetings list, or a quiet control asking for
// calendar access. It keeps nothing of its own; the meetings screen refreshes it.
class UpcomingSection : public QWidget
{
    Q_OBJECT
public:
    explicit UpcomingSection(AppModel& model, QWidget* parent = nullptr);

    // Recomputes the form and the cards from the model; cards are kept by event id.
    void refresh();

Q_SIGNALS:
    void accountActivated(const QUuid& accountID);

private:
    AppModel& model_;
    QMPlainButton* connect_;
    QMText* error_;
    QWidget* cardsPart_;
    QMLabel* heading_;
    QVBoxLayout* cardsLayout_;
    QHash<QString, UpcomingMeetingCard*> cards_;
};

} // namespace quillmere
