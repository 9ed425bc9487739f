#include "ui/live/ConversationScrollState.h"

namespace quillmere {

void ConversationScrollState::onPosition(double markerY, double viewportHeight)
{
    viewportHeight_ = viewportHeight;
    atBottom_ = markerY <= viewportHeight_ + bottomSlack;
    if (atBottom_)
        hasUnseen_ = false;
}

bool ConversationScrollState::onCountChanged(std::optional<LiveAutoAnswer::Origin> lastOrigin)
{
    // A question the user has just typed is always brought into view.
    if (atBottom_ || lastOrigin == LiveAutoAnswer::Origin::typed)
        return follow();
    hasUnseen_ = true;
    return false;
}

bool ConversationScrollState::onLastAnswerChanged()
{
    return atBottom_ && follow();
}

bool ConversationScrollState::onPill()
{
    return follow();
}

bool ConversationScrollState::follow()
{
    hasUnseen_ = false;
    return true;
}

} // namespace quillmere
