#pragma once

#include "ui/design/CoalescedRefresh.h"
#include "ui/live/ConversationScrollState.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class AppModel;
class LiveCardWidget;
class LiveSymbolButton;
class QMText;

// The live panel's questions: the answer cards in a scrolling column that follows the newest
// card while the user stays at its end (else a "New question" pill offers the way down), and
// below it a field for typed questions.
class LiveConversationView : public QWidget
{
    Q_OBJECT
public:
    explicit LiveConversationView(AppModel& model, QWidget* parent = nullptr);

    const ConversationScrollState& scrollState() const { return state_; }
    LiveCardWidget* card(const QUuid& id) const { return cards_.value(id); }
    // The cards top to bottom.
    QList<LiveCardWidget*> cards() const;
    // True while a scroll to the end is on its way.
    bool isScrolling() const;

    // Submits the field's text as a question.
    void submit();

    // The height that shows the field unclipped at `width` and, when `withCard`, above it one
    // whole answered card: a two-line question, its pill and a two-line answer with its source.
    // Measured on a card of the fonts in use, with room for a scroll bar.
    int neededHeight(int width, bool withCard) const;
    // The area the cards are seen through; the pill's strip is not part of it.
    QRect visibleCardArea() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class InputRow;
    class Pill;
    class Scroll;
    void refresh();
    void syncCards();
    void reportPosition();
    void showPill();
    void placePill();
    void scrollToBottom();
    void startScroll();
    int bottomTarget() const;
    void textChanged();

    AppModel& model_;
    ConversationScrollState state_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
    bool scrollPosted_ = false;
    qsizetype shownCount_ = 0;
    std::optional<QString> lastAnswer_;

    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* column_;
    QMText* hint_;
    QWidget* marker_;
    Pill* pill_;
    QPropertyAnimation* scrolling_;
    QWidget* inputRow_;
    QLineEdit* input_;
    LiveSymbolButton* askButton_;
    // Never shown: measures what one answered card needs.
    LiveCardWidget* sample_;
    QHash<QUuid, LiveCardWidget*> cards_;
    QList<QUuid> order_;
};

} // namespace quillmere
