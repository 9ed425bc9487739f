#include "ui/shell/ScreenFactory.h"

#include "app/AppModel.h"
#include "ui/accounts/AccountDetailView.h"
#include "ui/accounts/AccountTagSheet.h"
#include "ui/accounts/AccountsView.h"
#include "ui/accounts/PersonDetailView.h"
#include "ui/knowledge/AskInlineView.h"
#include "ui/knowledge/AskOverlayView.h"
#include "ui/knowledge/KnowledgeBaseView.h"
#include "ui/live/LivePanelView.h"
#include "ui/meetings/ActionItemsView.h"
#include "ui/meetings/MeetingsView.h"
#include "ui/meetings/ReviewView.h"
#include "ui/sales/DealNotesSection.h"
#include "ui/sales/DealSheetSection.h"
#include "ui/sales/SalesPackWindow.h"
#include "ui/setup/AudioTestWindow.h"
#include "ui/setup/CallLanguagesWindow.h"
#include "ui/setup/OnboardingView.h"
#include "ui/setup/UpdatedTermsView.h"
#include "ui/shell/NavigationStack.h"

#include <QVBoxLayout>

namespace quillmere {

namespace {

// Pushes the route onto the stack that holds `page`, if any.
void pushFrom(QWidget* page, const NavigationRoute& route)
{
    if (NavigationStack* stack = NavigationStack::of(page))
        stack->push(route);
}

void popFrom(QWidget* page)
{
    if (NavigationStack* stack = NavigationStack::of(page))
        stack->pop();
}

// Meetings, accounts and people a screen activates open as pages on its stack.
template <typename Screen> void opensMeetings(Screen* screen)
{
    QObject::connect(screen, &Screen::meetingActivated, screen,
                     [screen](const QUuid& id) { pushFrom(screen, id); });
}
template <typename Screen> void opensAccounts(Screen* screen)
{
    QObject::connect(screen, &Screen::accountActivated, screen,
                     [screen](const QUuid& id) { pushFrom(screen, AccountRoute{id}); });
}
template <typename Screen> void opensPeople(Screen* screen)
{
    QObject::connect(screen, &Screen::personActivated, screen,
                     [screen](const QUuid& id) { pushFrom(screen, PersonRoute{id}); });
}

} // namespace

QWidget* ScreenFactory::livePanel(AppModel& model, const OpenWindow& openWindow)
{
    LivePanelSeams seams;
    seams.openWindow = openWindow;
    seams.makeTagSheet = [&model](QWidget* parent, std::optional<QUuid> sessionID) -> QDialog* {
        return new AccountTagSheet(model, sessionID, parent);
    };
    return new LivePanelView(model, std::move(seams));
}

QWidget* ScreenFactory::salesPackWindow(AppModel& model)
{
    return new SalesPackWindow(model);
}

QWidget* ScreenFactory::audioTestWindow(AppModel& model)
{
    return new AudioTestWindow(model, SetupServices::production(model.services()));
}

QWidget* ScreenFactory::askWindow(AppModel& model)
{
    return new AskOverlayView(model);
}

QWidget* ScreenFactory::callLanguages(std::function<void()> onSaved)
{
    return new CallLanguagesWindow(std::move(onSaved));
}

QWidget* ScreenFactory::meetingsList(AppModel& model, const OpenWindow& openWindow)
{
    auto* screen = new MeetingsView(model);
    opensMeetings(screen);
    opensAccounts(screen);
    QObject::connect(screen, &MeetingsView::openWindowRequested, screen,
                     [openWindow](const QString& identifier) {
                         if (openWindow)
                             openWindow(identifier);
                     });
    return screen;
}

QWidget* ScreenFactory::actionItems(AppModel& model)
{
    return new ActionItemsView(model);
}

QWidget* ScreenFactory::knowledgeBase(AppModel& model)
{
    return new KnowledgeBaseView(model);
}

QWidget* ScreenFactory::accounts(AppModel& model)
{
    auto* screen = new AccountsView(model);
    opensAccounts(screen);
    opensPeople(screen);
    return screen;
}

QWidget* ScreenFactory::meetingScreen(AppModel& model, const QUuid& sessionID)
{
    auto* screen = new ReviewView(model, sessionID);
    screen->sectionSlot(ReviewView::Section::dealNotes)
        ->addWidget(new DealNotesSection(model, sessionID, screen));
    screen->setTagSheetFactory([&model](QWidget* parent, const QUuid& id) -> QDialog* {
        return new AccountTagSheet(model, id, parent);
    });
    QObject::connect(screen, &ReviewView::closeRequested, screen, [screen] { popFrom(screen); });
    opensAccounts(screen);
    return screen;
}

QWidget* ScreenFactory::accountDetail(AppModel& model, const QUuid& accountID)
{
    auto* page = new AccountDetailView(model, accountID);
    // The deal sheet decides itself whether it shows anything.
    page->dealSheetSlot()->addWidget(new DealSheetSection(model, accountID, page));
    QObject::connect(page, &AccountDetailView::dismissRequested, page, [page] { popFrom(page); });
    opensPeople(page);
    opensMeetings(page);
    return page;
}

QWidget* ScreenFactory::personDetail(AppModel& model, const QUuid& contactID)
{
    auto* page = new PersonDetailView(model, contactID);
    QObject::connect(page, &PersonDetailView::dismissRequested, page, [page] { popFrom(page); });
    opensAccounts(page);
    opensMeetings(page);
    return page;
}

QWidget* ScreenFactory::askInline(AppModel& model)
{
    return new AskInlineView(model);
}

QWidget* ScreenFactory::onboarding(AppModel& model, std::function<void()> onAgreed,
                                   std::function<void()> onFinish)
{
    auto* screen = new OnboardingView(model, SetupServices::production(model.services()),
                                      std::move(onAgreed), std::move(onFinish));
    screen->setAskViewFactory([&model] { return askInline(model); });
    return screen;
}

QWidget* ScreenFactory::updatedTerms(AppModel& model, std::function<void()> onAgree,
                                     std::function<void()> onOpenExisting)
{
    return new UpdatedTermsView(SetupServices::production(model.services()), std::move(onAgree),
                                std::move(onOpenExisting));
}

} // namespace quillmere
