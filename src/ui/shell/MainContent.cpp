/*
 * Assembles the main view: a toolbar above a splitter, with the sidebar on one side and a notice
 * band over a stack of pages on the other. Choosing a section replaces the stack's root page, and
 * routes pushed onto the stack are turned into pages by ScreenFactory. The page on top lends its
 * title and actions to the toolbar, which are exchanged whenever the stack's current widget
 * changes. Back and a click on a section act on the stack alone, and the toolbar follows through
 * the stack's signals.
 */
#include "ui/shell/MainContent.h"

#include "app/AppModel.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/shell/Feedback.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/NoticeBand.h"
#include "ui/shell/WindowIds.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Merges several lambdas into one callable, so that std::visit picks the one matching the type a
// route holds. A route type that none of them accepts fails to compile.
template <class... F> struct Overloaded : F...
{
    using F::operator()...;
};

// The page's title in the toolbar: it takes the room the toolbar's commands leave and ends in
// an ellipsis when a long title needs more, so that no command is pushed out of view.
class PageTitle : public QLabel
{
public:
    explicit PageTitle(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setProperty("qmElided", true);
    }
    // Leaves the text's length out, or a long title would claim its full width and push commands
    // into the toolbar's overflow menu.
    QSize sizeHint() const override { return minimumSizeHint(); }
    // The height is asked of QLabel by name, because the override above would call back into this
    // method without end.
    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        // A few letters and the ellipsis.
        return {8 * fontMetrics().averageCharWidth() + margins.left() + margins.right(),
                QLabel::sizeHint().height()};
    }

protected:
    // QLabel cannot elide, so the text is drawn here. Only the drawing is shortened: text() stays
    // whole, and so does what pageTitle() returns.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

MainContent::MainContent(AppModel& model, UpdateChecker& checker, PendingUpdateManager& manager,
                         ShellServices services, OpenWindow openWindow, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)),
      openWindow_(std::move(openWindow))
{
    setObjectName(QStringLiteral("mainContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    toolbar_ = toolbar;
    toolbar->setObjectName(QStringLiteral("mainContent.toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setMovable(false);
    back_ = toolbar->addAction(tr("Back"));
    back_->setObjectName(QStringLiteral("mainContent.back"));
    back_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // At the start there is only a root page to show; pathChanged enables the action once there is
    // something to go back to.
    back_->setEnabled(false);
    // The page on top names itself here, and renames itself as it changes.
    title_ = new PageTitle(toolbar);
    title_->setObjectName(QStringLiteral("mainContent.title"));
    // Matches the plain drawing in PageTitle and keeps QLabel's height hint from reading a title
    // with tags in it as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(QMFont::system(13, QFont::DemiBold));
    title_->setContentsMargins(8, 0, 8, 0);
    toolbar->addWidget(title_);
    ask_ = toolbar->addAction(tr("Ask"));
    ask_->setObjectName(QStringLiteral("mainContent.ask"));
    ask_->setIcon(
        QIcon(QMSymbol::pixmap(QStringLiteral("sparkle.magnifyingglass"), 16,
                               QMTheme::color(this, QMColor::Token::accent), devicePixelRatioF())));
    // The key combination is only text here, written the platform's way; this does not bind it to
    // the action.
    ask_->setToolTip(
        tr("Ask your knowledge base \u2014 anywhere, anytime (%1)")
            .arg(QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText)));
    connect(ask_, &QAction::triggered, this, [this] {
        // An empty callback is allowed, and Ask then does nothing.
        if (openWindow_)
            openWindow_(QLatin1String(WindowIds::globalAsk));
    });
    layout->addWidget(toolbar);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("mainContent.splitter"));
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new Sidebar(splitter_);
    connect(sidebar_, &Sidebar::feedbackRequested, this, [this] {
        // Built at each click, so a changed address preference counts from the next click on. An
        // address that makes no URL opens nothing.
        const QUrl message = Feedback::message(services_.desktop.physicalMemory);
        if (message.isValid())
            sidebar_->feedbackUnopened()->open(services_.desktop.openUrl, message);
    });

    auto* detail = new QWidget(splitter_);
    detail->setObjectName(QStringLiteral("mainContent.detail"));
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    // Takes the member, since the services parameter was moved from in the initialiser list.
    band_ = new NoticeBand(model, checker, manager, services_, detail);
    connect(band_, &NoticeBand::reviewTermsRequested, this, &MainContent::reviewTermsRequested);
    connect(band_, &NoticeBand::rescheduleRequested, this, &MainContent::rescheduleRequested);
    detailLayout->addWidget(band_);

    // The stack calls this to make the page for a route. A bare QUuid stands for a meeting;
    // accounts and people have route types of their own, which lets the visit tell them apart.
    stack_ = new NavigationStack(
        [this](const NavigationRoute& route) -> QWidget* {
            return std::visit(
                Overloaded{
                    [this](const QUuid& id) { return ScreenFactory::meetingScreen(model_, id); },
                    [this](const AccountRoute& r) {
                        return ScreenFactory::accountDetail(model_, r.accountID);
                    },
                    [this](const PersonRoute& r) {
                        return ScreenFactory::personDetail(model_, r.contactID);
                    },
                },
                route);
        },
        detail);
    detailLayout->addWidget(stack_, 1);
    connect(stack_, &NavigationStack::pathChanged, this,
            [this] { back_->setEnabled(stack_->canGoBack()); });
    connect(back_, &QAction::triggered, stack_, &NavigationStack::pop);
    connect(stack_, &QStackedWidget::currentChanged, this, &MainContent::showPageActions);

    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail);
    // Width gained by enlarging the window goes to the detail side, while the sidebar keeps its
    // own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({180, 820});
    layout->addWidget(splitter_, 1);

    connect(sidebar_, &Sidebar::selectionChanged, this, &MainContent::showSection);
    // Clicking the section already shown leaves the pages pushed on it.
    connect(sidebar_, &Sidebar::sectionClicked, stack_, &NavigationStack::popToRoot);
    // Set by hand because the first root is placed without a selection change. A later signal that
    // still means meetings then finds nothing to do.
    shown_ = NavItem::meetings;
    stack_->setRoot(ScreenFactory::meetingsList(model_, openWindow_));
    // Fills the toolbar for the first page even if setting the root reported no change. Running
    // twice gives the same result, as the method first takes out what it added.
    showPageActions();
}

QString MainContent::pageTitle() const
{
    return title_->text();
}

// Clears the previous page's actions and title connection before taking over those of the current
// page. With no page the title is empty and only the toolbar's own actions remain.
void MainContent::showPageActions()
{
    // A pointer is null here when its action was deleted, for instance along with its page; Qt has
    // then already taken it off the toolbar.
    for (const QPointer<QAction>& action : std::as_const(pageActions_)) {
        if (action)
            toolbar_->removeAction(action);
    }
    pageActions_.clear();
    // A page covered by another can still be alive, and without this it would go on renaming the
    // toolbar.
    disconnect(pageTitle_);
    QWidget* page = stack_->currentWidget();
    title_->setText(page ? page->windowTitle() : QString());
    if (!page)
        return;
    pageTitle_ = connect(page, &QWidget::windowTitleChanged, title_, &QLabel::setText);
    for (QAction* action : page->actions()) {
        // Inserting before Ask keeps the page's actions in their own order and Ask after them.
        toolbar_->insertAction(ask_, action);
        pageActions_.append(action);
    }
}

void MainContent::showSection()
{
    // No selection shows the meetings, as a new window does.
    const NavItem item = sidebar_->selection().value_or(NavItem::meetings);
    // Going from meetings to no selection also ends here, so the root and the pages on it are not
    // rebuilt for nothing.
    if (item == shown_)
        return;
    shown_ = item;
    // The pushed pages belong to the section they were opened from.
    QWidget* root = nullptr;
    // Each change of section makes a new root page. A new NavItem needs a case here, or root stays
    // null when it is passed to the stack.
    switch (item) {
    case NavItem::meetings:
        root = ScreenFactory::meetingsList(model_, openWindow_);
        break;
    case NavItem::actionItems:
        root = ScreenFactory::actionItems(model_);
        break;
    case NavItem::knowledgeBase:
        root = ScreenFactory::knowledgeBase(model_);
        break;
    case NavItem::accounts:
        root = ScreenFactory::accounts(model_);
        break;
    }
    stack_->setRoot(root);
}

} // namespace quillmere
