#include "ui/setup/OnboardingView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::onboarding(AppModel& model, std::function<void()> onAgreed,
                                   std::function<void()> onFinish)
{
    return new OnboardingView(model, SetupServices::production(), std::move(onAgreed),
                              std::move(onFinish));
}

} // namespace quillmere
