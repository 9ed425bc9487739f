#pragma once

#include "app/LiveAutoAnswer.h"
#include "ui/live/LiveConversationLogic.h"

#include <QList>
#include <QWidget>

#include <utility>

class QHBoxLayout;
class QSpacerItem;

namespace quillmere {

class LiveSymbolButton;
class QMCard;
class QMDisclosureButton;
class QMText;

// One question of the live conversation: where it came from, the question, and its answer as
// far as the lookup has got. Kept for the card's whole life and updated in place, so an opened
// "Show closest information" stays open while other cards change.
class LiveCardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LiveCardWidget(const LiveAutoAnswer& card, QWidget* parent = nullptr);

    QUuid id() const { return card_.id; }
    const LiveAutoAnswer& card() const { return card_; }
    // Shows `card` (the same id); does nothing when nothing changed.
    void setCard(const LiveAutoAnswer& card);
    LiveConversationLogic::AnswerView::Kind answerKind() const { return view_.kind; }
    bool closestInformationOpen() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void removeRequested(const QUuid& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Bubble;
    void applyOrigin();
    void applyAnswer();
    void setPill(LiveConversationLogic::AnswerView::Pill pill);
    void toggleClosestInformation();
    void contentChanged();

    LiveAutoAnswer card_;
    LiveConversationLogic::AnswerView view_;
    bool viewShown_ = false;
    // Heights for the last few widths; the content lays itself out in `body_`, so the column's
    // layout asks the card rather than the content's layout.
    mutable QList<std::pair<int, int>> heights_;

    QWidget* body_;

    QHBoxLayout* headerRow_;
    QWidget* origin_;
    QWidget* originSymbol_ = nullptr;
    QMText* originText_;
    LiveSymbolButton* remove_;
    QHBoxLayout* bubbleRow_;
    Bubble* bubble_;
    QMCard* answerBox_;

    QWidget* looking_;
    QMText* noMatch_;
    QWidget* doubtful_;
    QMDisclosureButton* closestHeader_;
    QWidget* closestContent_;
    QMText* closestAnswer_;
    QMText* closestSource_;
    QWidget* pillRow_;
    QWidget* pill_ = nullptr;
    LiveConversationLogic::AnswerView::Pill pillKind_ =
        LiveConversationLogic::AnswerView::Pill::none;
    QMText* answer_;
    QMText* source_;
};

} // namespace quillmere
