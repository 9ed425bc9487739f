#pragma once

#include "app/LiveAutoAnswer.h"

#include <optional>

namespace quillmere {

// When the live conversation follows its newest card and when it offers the "New question" pill
// instead. Each event returns whether the view should scroll to its end now.
class ConversationScrollState
{
public:
    // How far a marker may lie below the visible area and still count as in view.
    static constexpr double bottomSlack = 24;

    // The end marker's top, measured from the top of the visible area of `viewportHeight`.
    void onPosition(double markerY, double viewportHeight);
    // The number of cards changed; `lastOrigin` is the last card's, none when the list is empty.
    bool onCountChanged(std::optional<LiveAutoAnswer::Origin> lastOrigin);
    // The answer text of the last card changed (not its flags).
    bool onLastAnswerChanged();
    bool onPill();

    bool atBottom() const { return atBottom_; }
    bool hasUnseen() const { return hasUnseen_; }
    double viewportHeight() const { return viewportHeight_; }

private:
    bool follow();

    bool atBottom_ = true;
    bool hasUnseen_ = false;
    double viewportHeight_ = 0;
};

} // namespace quillmere
