#include "ui/meetings/UpcomingSection.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::upcomingMeetings(AppModel& model, const OpenWindow&)
{
    auto* section = new UpcomingSection(model);
    QObject::connect(section, &UpcomingSection::accountActivated, section,
                     [section](const QUuid& id) {
                         if (NavigationStack* stack = NavigationStack::of(section))
                             stack->push(AccountRoute{id});
                     });
    return section;
}

} // namespace quillmere
