#include "ui/setup/TermsAgreement.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QCoreApplication>

namespace quillmere {

QWidget* ScreenFactory::updatedTerms(std::function<void()> onAgree,
                                     std::function<void()> onOpenExisting)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("updatedTerms"),
                                         QStringLiteral("Review updated Terms"));
    screen->addAction(QStringLiteral("agree"), QStringLiteral("Agree and continue"),
                      [onAgree = std::move(onAgree)] {
                          TermsAgreement::accept(QStringLiteral(
                              "Checked \"I agree to the updated Terms and acknowledge the Privacy "
                              "Notice.\" and clicked \"Agree and continue\" on the updated-terms "
                              "screen"));
                          onAgree();
                      });
    screen->addAction(QStringLiteral("openExisting"), QStringLiteral("Open existing content"),
                      std::move(onOpenExisting));
    screen->addAction(QStringLiteral("quit"), QStringLiteral("Quit"),
                      [] { QCoreApplication::quit(); });
    return screen;
}

} // namespace quillmere
