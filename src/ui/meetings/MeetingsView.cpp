#include "ui/meetings/MeetingsView.h"

#include "app/AppModel.h"
#include "app/CalendarReminders.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMFullHeightListView.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/MeetingListModel.h"
#include "ui/meetings/MeetingRowDelegate.h"
#include "ui/meetings/MeetingsListLogic.h"
#include "ui/meetings/UpcomingSection.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace ML = MeetingsListLogic;

MeetingsView::MeetingsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("meetings"));
    setWindowTitle(QString::fromUtf8(ML::screenTitle));
    QVBoxLayout* column = buildPage();
    QWidget* content = column->parentWidget();
    column->addWidget(buildUpcoming(content));
    column->addWidget(buildTopBar(content));
    column->addWidget(buildList(content));
    column->addWidget(buildEmptyState(content));
    column->addStretch(1);
    scroll_->setWidget(content);
    buildActions();
    followModelAndTheme();
    refresh();
}

// The scrolling page; gives the column of its content, not yet in the scroll area.
QVBoxLayout* MeetingsView::buildPage()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("meetings.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Window);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("meetings.content"));
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s16);
    return column;
}

QWidget* MeetingsView::buildUpcoming(QWidget* content)
{
    upcoming_ = new UpcomingSection(model_, content);
    upcoming_->setObjectName(QStringLiteral("meetings.upcoming"));
    connect(upcoming_, &UpcomingSection::accountActivated, this, &MeetingsView::accountActivated);
    return upcoming_;
}

QWidget* MeetingsView::buildTopBar(QWidget* content)
{
    topBar_ = new QWidget(content);
    topBar_->setObjectName(QStringLiteral("meetings.topBar"));
    auto* bar = new QHBoxLayout(topBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    startButton_ =
        new QMButton(QMButtonKind::primary, QString::fromUtf8(ML::startMeetingText), topBar_);
    startButton_->setObjectName(QStringLiteral("meetings.startMeeting"));
    connect(startButton_, &QPushButton::clicked, this, [this] { startMeeting(); });
    showLivePanel_ =
        new QMButton(QMButtonKind::outline, QString::fromUtf8(ML::showLivePanelText), topBar_);
    showLivePanel_->setObjectName(QStringLiteral("meetings.showLivePanel"));
    showLivePanel_->setTint(QMColor::Token::text);
    connect(showLivePanel_, &QPushButton::clicked, this,
            [this] { Q_EMIT openWindowRequested(QStringLiteral("live-panel")); });
    bar->addWidget(startButton_, 0, Qt::AlignVCenter);
    bar->addWidget(showLivePanel_, 0, Qt::AlignVCenter);
    return topBar_;
}

QWidget* MeetingsView::buildList(QWidget* content)
{
    rows_ = new MeetingListModel(this);
    list_ = new QMFullHeightListView(
        [] { return MeetingRowDelegate::cardHeight() + MeetingRowDelegate::rowGap; }, content);
    list_->setObjectName(QStringLiteral("meetings.list"));
    list_->setModel(rows_);
    list_->setItemDelegate(new MeetingRowDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list_->viewport()->setBackgroundRole(QPalette::Window);
    list_->viewport()->setAutoFillBackground(false);
    list_->setMouseTracking(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        // Enter on a focused row; a double click already opened it with its first click.
        if (!list_->viewport()->underMouse())
            activateRow(index.row());
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid())
            return;
        const QUuid id = rows_->row(index.row()).id;
        for (const CallSession& session : model_.callSessions()) {
            if (session.id == id) {
                QMenu* menu = rowMenu(session);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(list_->viewport()->mapToGlobal(at));
                return;
            }
        }
    });
    return list_;
}

QWidget* MeetingsView::buildEmptyState(QWidget* content)
{
    emptyState_ = new QWidget(content);
    emptyState_->setObjectName(QStringLiteral("meetings.emptyState"));
    emptyState_->setMinimumHeight(260);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(0, QMSpacing::s32, 0, QMSpacing::s32);
    empty->setSpacing(QMSpacing::s8);
    auto* emptyTitle = new QMText(QString::fromUtf8(ML::emptyTitle), emptyState_);
    emptyTitle->setObjectName(QStringLiteral("meetings.emptyTitle"));
    emptyTitle->setFont(QMFont::system(15, QFont::Medium));
    emptyTitle->setAlignment(Qt::AlignHCenter);
    auto* emptyMessage = new QMText(QString::fromUtf8(ML::emptyMessage), emptyState_);
    emptyMessage->setObjectName(QStringLiteral("meetings.emptyMessage"));
    emptyMessage->setFont(QMFont::system(13));
    emptyMessage->setColorToken(QMColor::Token::textSecondary);
    emptyMessage->setWordWrap(true);
    emptyMessage->setAlignment(Qt::AlignHCenter);
    emptyMessage->setMaximumWidth(280);
    emptyStartButton_ =
        new QMButton(QMButtonKind::primary, QString::fromUtf8(ML::startMeetingText), emptyState_);
    emptyStartButton_->setObjectName(QStringLiteral("meetings.emptyStartMeeting"));
    connect(emptyStartButton_, &QPushButton::clicked, this, [this] { startMeeting(); });
    empty->addStretch(1);
    empty->addWidget(emptyTitle);
    // Centred between stretches rather than by alignment, so the wrapped height is worked out
    // at the width the text really gets.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(emptyMessage);
    messageRow->addStretch(1);
    empty->addLayout(messageRow);
    empty->addSpacing(QMSpacing::s8);
    empty->addWidget(emptyStartButton_, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    return emptyState_;
}

// Export all, for the window's toolbar.
void MeetingsView::buildActions()
{
    exportAll_ = new QAction(QString::fromUtf8(ML::exportAllText), this);
    exportAll_->setObjectName(QStringLiteral("meetings.exportAll"));
    exportAll_->setToolTip(QString::fromUtf8(ML::exportAllTooltip));
    exportAll_->setIcon(QMSymbol::icon(QStringLiteral("square.and.arrow.up"), this));
    exportAll_->setProperty("qmSymbol", QStringLiteral("square.and.arrow.up"));
    // The model asks for the folder, writes the files and shows them.
    connect(exportAll_, &QAction::triggered, this, [this] { model_.exportAllMeetingsWithPanel(); });
    addAction(exportAll_);
}

void MeetingsView::followModelAndTheme()
{
    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_, &AppModel::isCapturingChanged, this, later);
    connect(&model_, &AppModel::isCaptureStartingChanged, this, later);
    connect(&model_, &AppModel::liveTitleChanged, this, later);
    connect(&model_, &AppModel::salesPackEnabledChanged, this, later);
    connect(&model_, &AppModel::updateRequiredBlockChanged, this, later);
    connect(&model_, &AppModel::updatedTermsPendingChanged, this, later);
    connect(&model_.calendarReminders(), &CalendarReminders::calendarAccessGrantedChanged, this,
            later);
    connect(&model_.calendarReminders(), &CalendarReminders::calendarErrorChanged, this, later);
    connect(&model_.calendarReminders(), &CalendarReminders::upcomingMeetingsChanged, this, later);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] {
        exportAll_->setIcon(QMSymbol::icon(QStringLiteral("square.and.arrow.up"), this));
        list_->viewport()->update();
    });
}

void MeetingsView::startMeeting()
{
    model_.prepareNewMeeting();
    Q_EMIT openWindowRequested(QStringLiteral("live-panel"));
}

void MeetingsView::refresh()
{
    const QList<CallSession>& sessions = model_.callSessions();
    rows_->setSessions(sessions,
                       {model_.currentSessionID(), model_.liveTitle(), model_.salesPackEnabled()});
    list_->updateGeometry();

    const bool capturing = model_.isCapturing() || model_.isCaptureStarting();
    const bool showsList =
        ML::showsList(!sessions.isEmpty(), model_.isCapturing(), model_.isCaptureStarting());
    topBar_->setVisible(showsList);
    list_->setVisible(showsList && !sessions.isEmpty());
    emptyState_->setVisible(!showsList);
    startButton_->setVisible(!capturing);
    showLivePanel_->setVisible(capturing);
    const bool canStart =
        ML::startButtonEnabled(model_.updateRequiredBlock(), model_.updatedTermsPending());
    const QString tooltip =
        ML::startButtonTooltip(model_.updateRequiredBlock(), model_.updatedTermsPending());
    for (QMButton* button : {startButton_, emptyStartButton_}) {
        button->setEnabled(canStart);
        button->setToolTip(tooltip);
    }
    exportAll_->setEnabled(ML::exportAllEnabled(sessions));
    upcoming_->refresh();

    if (sessions.size() != shownCount_) {
        shownCount_ = sessions.size();
        scrollToLatest();
    }
}

void MeetingsView::activateRow(int row)
{
    if (row < 0 || row >= rows_->rowCount())
        return;
    const MeetingListModel::Row& shown = rows_->row(row);
    if (ML::opensLivePanel(shown.status))
        Q_EMIT openWindowRequested(QStringLiteral("live-panel"));
    else
        Q_EMIT meetingActivated(shown.id);
}

QMenu* MeetingsView::rowMenu(const CallSession& session)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("meetings.rowMenu"));
    QAction* remove = menu->addAction(QMSymbol::icon(QStringLiteral("trash"), this),
                                      QString::fromUtf8(ML::deleteMenuText));
    remove->setObjectName(QStringLiteral("meetings.deleteMeeting"));
    remove->setEnabled(ML::isFinished(session.status));
    connect(remove, &QAction::triggered, this, [this, session] { askToDelete(session); });
    return menu;
}

void MeetingsView::askToDelete(const CallSession& session)
{
    if (deleteAlert_)
        deleteAlert_->close();
    deletingSession_ = session;
    using Role = QMConfirmDialog::Role;
    // The alert deletes the meeting it was opened for, whatever happened to the list meanwhile.
    auto* alert = new QMConfirmDialog(
        ML::deleteAlertTitle(ML::rowTitle(session, model_.currentSessionID(), model_.liveTitle())),
        QString::fromUtf8(ML::deleteMessage),
        {{QStringLiteral("Cancel"), Role::cancel, {}},
         {QStringLiteral("Delete"), Role::destructive,
          [this, id = session.id] { model_.deleteMeeting(id); }}},
        this);
    alert->setObjectName(QStringLiteral("meetings.deleteAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However the alert goes away, nothing waits for a confirmation any more.
    connect(alert, &QDialog::finished, this, [this] { deletingSession_.reset(); });
    deleteAlert_ = alert;
    alert->open();
}

void MeetingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scrollToLatest();
    model_.calendarReminders().refreshCalendarAccessStatus();
}

void MeetingsView::scrollToLatest()
{
    if (model_.callSessions().isEmpty())
        return;
    const QUuid latest = model_.callSessions().constLast().id;
    // On the next turn, once the new row has been laid out.
    QTimer::singleShot(0, this, [this, latest] {
        const int row = rows_->rowOf(latest);
        if (row < 0 || !list_->isVisible())
            return;
        // The new row's height reaches the scroll area only through a chain of posted layout
        // requests; settle the column now and let the area take its new size.
        if (QWidget* content = scroll_->widget(); content && content->layout())
            content->layout()->activate();
        scroll_->setWidgetResizable(true);
        const QRect rect = list_->visualRect(rows_->index(row));
        const QPoint bottom = list_->viewport()->mapTo(
            scroll_->widget(), QPoint(0, rect.bottom() + 1 - MeetingRowDelegate::rowGap));
        QScrollBar* bar = scroll_->verticalScrollBar();
        bar->setValue(
            std::clamp(bottom.y() - scroll_->viewport()->height(), bar->minimum(), bar->maximum()));
    });
}

} // namespace quillmere
