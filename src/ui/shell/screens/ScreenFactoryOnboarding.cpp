#include "platform/Preferences.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::onboarding(AppModel&, std::function<void()> onAgreed,
                                   std::function<void()> onFinish)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("onboarding"), QStringLiteral("Welcome"));
    screen->addAction(
        QStringLiteral("agree"), QStringLiteral("Agree and continue"),
        [onAgreed = std::move(onAgreed), onFinish = std::move(onFinish)] {
            TermsAgreement::accept(QStringLiteral(
                "Checked \"I am at least 18, agree to the Terms of Use, and acknowledge the "
                "Privacy Notice.\" and clicked \"Agree and continue\" on the first-launch screen"));
            onAgreed();
            Preferences::setInt(QStringLiteral("com.quillmere.onboardingCompletedVersion"), 1);
            onFinish();
        });
    return screen;
}

} // namespace quillmere
