#include "ui/setup/UpdatedTermsView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::updatedTerms(std::function<void()> onAgree,
                                     std::function<void()> onOpenExisting)
{
    return new UpdatedTermsView(SetupServices::production(), std::move(onAgree),
                                std::move(onOpenExisting));
}

} // namespace quillmere
