#include "ui/live/LivePanelView.h"

#include "app/AppModel.h"
#include "app/AudioDevices.h"
#include "platform/Preferences.h"
#include "records/AccountStore.h"
#include "ui/design/LiveStyle.h"
#include "ui/design/QMAccessibility.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMElapsedTimer.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTalkRatioBar.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LiveAudioDevices.h"
#include "ui/live/LiveConversationView.h"
#include "ui/live/LiveRegion.h"
#include "ui/live/StartRecordingSection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

using namespace LivePanelLogic;

namespace {

constexpr int minimumPanelHeight = 620;

// The share of the talking the user should aim for.

QString buttonTitle(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// The small state dot of the header.
class LivePanelView::Dot : public QWidget
{
public:
    Dot() { setFixedSize(7, 7); }
    void setToken(QMColor::Token token)
    {
        if (token_ == token)
            return;
        token_ = token;
        setProperty("qmColor", QString::fromLatin1(QMColor::name(token)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QMTheme::color(this, token_));
        p.drawEllipse(rect());
    }

private:
    QMColor::Token token_ = QMColor::Token::live;
};

LivePanelView::LivePanelView(AppModel& model, LivePanelSeams seams, QWidget* parent)
    : QWidget(parent), model_(model), seams_(std::move(seams)), header_(new QWidget(this)),
      dot_(new Dot),
      stateText_(LiveStyle::text(QString(), 13, QMColor::Token::live, false, QFont::Medium)),
      timer_(new QMElapsedTimer(CallSession{}, header_)),
      talkRatio_(new QMTalkRatioBar(0.5, QMTalkRatioBar::salesTarget, header_)),
      talkWarmingUp_(new QMText(QString::fromUtf8(Text::talkWarmingUp))),
      quietNotice_(new QMDegradedNotice(QString::fromUtf8(Text::quietMic), this)),
      title_(new QLineEdit(this)), tagButton_(new QPushButton(this)),
      captureError_(LiveStyle::text(QString(), 11, QMColor::Token::live)),
      footer_(new QWidget(this))
{
    setObjectName(QStringLiteral("livePanel"));
    setWindowTitle(QStringLiteral("Quillmere Live"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(260, minimumPanelHeight);
    resize(280, minimumPanelHeight);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMSpacing::s16, QMSpacing::s16, QMSpacing::s16, QMSpacing::s16);
    column->setSpacing(QMSpacing::s12);
    column->addWidget(buildHeader());
    // Quiet microphone, in every state.
    quietNotice_->setObjectName(QStringLiteral("livePanel.quietMicNotice"));
    column->addWidget(quietNotice_);
    column->addWidget(buildTitle());
    column->addWidget(buildTagButton(), 0, Qt::AlignLeft);
    column->addWidget(buildRegion(), 1);
    // Capture error, as the model words it.
    captureError_->setObjectName(QStringLiteral("livePanel.captureError"));
    column->addWidget(captureError_);
    column->addWidget(buildFooter());
    followModel();
    // Quitting closes every window; the panel lets it, whatever is recording.
    qApp->installEventFilter(this);
    refresh();
    fitContent();
    resize(width(), openingHeight());
}

// The state, the time and, while recording, the talk ratio.
QWidget* LivePanelView::buildHeader()
{
    header_->setObjectName(QStringLiteral("livePanel.header"));
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(QMSpacing::s8);
    stateRow_ = new QWidget(header_);
    stateRow_->setObjectName(QStringLiteral("livePanel.stateRow"));
    auto* stateRow = new QHBoxLayout(stateRow_);
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->setSpacing(6);
    stateRow->addWidget(dot_, 0, Qt::AlignVCenter);
    stateText_->setObjectName(QStringLiteral("livePanel.stateText"));
    stateRow->addWidget(stateText_, 0, Qt::AlignVCenter);
    timer_->setObjectName(QStringLiteral("livePanel.timer"));
    timer_->setFont(QMFont::system(13, QFont::Medium));
    stateRow->addWidget(timer_, 0, Qt::AlignVCenter);
    stateRow->addStretch(1);
    headerColumn->addWidget(stateRow_);
    // Read as one element: the state and the time.
    QMAccessibility::makeElement(stateRow_, QAccessible::StaticText, QString(), true);
    talkRatio_->setObjectName(QStringLiteral("livePanel.talkRatio"));
    headerColumn->addWidget(talkRatio_);
    talkWarmingUp_->setObjectName(QStringLiteral("livePanel.talkWarmingUp"));
    talkWarmingUp_->setFont(QMFont::font(QMFont::Token::caption));
    talkWarmingUp_->setColorToken(QMColor::Token::textMuted);
    headerColumn->addWidget(talkWarmingUp_);
    return header_;
}

// The title, written to the model on each edit.
QWidget* LivePanelView::buildTitle()
{
    title_->setObjectName(QStringLiteral("livePanel.titleField"));
    title_->setPlaceholderText(QString::fromUtf8(Text::titlePlaceholder));
    title_->setFont(QMFont::system(15, QFont::DemiBold));
    LiveStyle::followAppearance(title_, [this] {
        title_->setStyleSheet(
            QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid %1; padding: 0 0 "
                           "4px 0; background: transparent; color: %2; }")
                .arg(QMTheme::color(this, QMColor::Token::border).name(QColor::HexArgb),
                     QMTheme::color(this, QMColor::Token::text).name(QColor::HexArgb)));
    });
    connect(title_, &QLineEdit::textEdited, &model_, &AppModel::setLiveTitle);
    return title_;
}

QWidget* LivePanelView::buildTagButton()
{
    tagButton_->setObjectName(QStringLiteral("livePanel.tagButton"));
    tagButton_->setFlat(true);
    tagButton_->setFont(QMFont::system(12));
    tagButton_->setCursor(Qt::PointingHandCursor);
    connect(tagButton_, &QPushButton::clicked, this, &LivePanelView::openTagSheet);
    return tagButton_;
}

// The questions and notes.
QWidget* LivePanelView::buildRegion()
{
    QWidget* conversation = seams_.makeConversation ? seams_.makeConversation(model_, this)
                                                    : new LiveConversationView(model_, this);
    if (conversation->objectName().isEmpty())
        conversation->setObjectName(QStringLiteral("livePanel.conversation"));
    region_ = new LiveRegion(model_, conversation, this);
    return region_;
}

// One page per state, only the current one shown.
QWidget* LivePanelView::buildFooter()
{
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    recordingFooter_ = buildRecordingFooter();
    footerColumn->addWidget(recordingFooter_);
    pausedFooter_ = buildPausedFooter();
    footerColumn->addWidget(pausedFooter_);
    startSection_ = new StartRecordingSection(
        model_, seams_.openWindow, [this] { closeWithoutGuard(); }, footer_);
    startSection_->setObjectName(QStringLiteral("livePanel.startSection"));
    footerColumn->addWidget(startSection_);
    return footer_;
}

QWidget* LivePanelView::buildRecordingFooter()
{
    auto* recording = new QWidget(footer_);
    recording->setObjectName(QStringLiteral("livePanel.recordingFooter"));
    auto* recordingColumn = new QVBoxLayout(recording);
    recordingColumn->setContentsMargins(0, 0, 0, 0);
    recordingColumn->setSpacing(QMSpacing::s8);
    devices_ = new LiveAudioDevices(model_, recording);
    devices_->setObjectName(QStringLiteral("livePanel.devices"));
    recordingColumn->addWidget(devices_);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(QMSpacing::s8);
    auto* pause = new QMButton(QMButtonKind::outline, QString::fromUtf8(Text::pause), recording);
    pause->setObjectName(QStringLiteral("livePanel.pause"));
    pause->setFullWidth(true);
    pause->setTint(QMColor::Token::live);
    connect(pause, &QPushButton::clicked, &model_, &AppModel::pauseRecording);
    auto* stop = new QMButton(QMButtonKind::primary, QString::fromUtf8(Text::stop), recording);
    stop->setObjectName(QStringLiteral("livePanel.stop"));
    stop->setFullWidth(true);
    connect(stop, &QPushButton::clicked, this, &LivePanelView::processAndClose);
    controls->addWidget(pause, 1);
    controls->addWidget(stop, 1);
    recordingColumn->addLayout(controls);
    return recording;
}

QWidget* LivePanelView::buildPausedFooter()
{
    auto* paused = new QWidget(footer_);
    paused->setObjectName(QStringLiteral("livePanel.pausedFooter"));
    auto* pausedColumn = new QVBoxLayout(paused);
    pausedColumn->setContentsMargins(0, 0, 0, 0);
    pausedColumn->setSpacing(QMSpacing::s8);
    auto* process =
        new QMButton(QMButtonKind::primary, QString::fromUtf8(Text::processRecording), paused);
    process->setObjectName(QStringLiteral("livePanel.processRecording"));
    process->setFullWidth(true);
    connect(process, &QPushButton::clicked, this, &LivePanelView::processAndClose);
    auto* resume =
        new QMButton(QMButtonKind::link, QString::fromUtf8(Text::resumeRecording), paused);
    resume->setObjectName(QStringLiteral("livePanel.resume"));
    connect(resume, &QPushButton::clicked, &model_, &AppModel::resumeRecording);
    pausedColumn->addWidget(process);
    pausedColumn->addWidget(resume, 0, Qt::AlignHCenter);
    return paused;
}

void LivePanelView::followModel()
{
    // Every property the panel shows; one refresh per turn of the event loop, however many
    // of them change together.
    const auto later = [this] { refreshLater_.schedule(); };
    for (auto signal : {&AppModel::callSessionsChanged, &AppModel::isCapturingChanged,
                        &AppModel::isCaptureStartingChanged, &AppModel::micSeemsQuietChanged,
                        &AppModel::captureErrorChanged, &AppModel::liveTitleChanged,
                        &AppModel::pendingAccountIDChanged, &AppModel::pendingContactIDChanged,
                        &AppModel::salesPackEnabledChanged, &AppModel::talkRatioReadyChanged,
                        &AppModel::micTalkFractionChanged, &AppModel::micSendingSilenceChanged,
                        &AppModel::summaryOnlyModeChanged, &AppModel::consentGivenChanged,
                        &AppModel::callAudioConfirmedChanged, &AppModel::updateRequiredBlockChanged,
                        &AppModel::updatedTermsPendingChanged})
        connect(&model_, signal, this, later);
    for (auto signal :
         {&AudioDevices::availableInputDevicesChanged, &AudioDevices::availableOutputDevicesChanged,
          &AudioDevices::selectedInputDeviceUIDChanged,
          &AudioDevices::selectedOutputDeviceUIDChanged})
        connect(&model_.audioDevices(), signal, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, later);
}

LivePanelView::~LivePanelView() = default;

void LivePanelView::refresh()
{
    // A pressed button that this refresh disables or hides hands the focus on as Tab would,
    // most often to the title with all its text selected, for the next key to replace. The
    // panel takes the focus instead.
    const QPointer<QWidget> focused = window()->focusWidget();
    const bool focusInButtons = focused && (startSection_->isAncestorOf(focused) ||
                                            recordingFooter_->isAncestorOf(focused) ||
                                            pausedFooter_->isAncestorOf(focused));
    refreshState();
    if (focusInButtons && window()->focusWidget() != focused)
        setFocus(Qt::OtherFocusReason);
}

void LivePanelView::refreshState()
{
    const std::optional<CallSession> session =
        currentSession(model_.callSessions(), model_.currentSessionID());
    state_ = panelState(session);

    refreshHeader(session);
    quietNotice_->setVisible(model_.micSeemsQuiet());
    if (title_->text() != model_.liveTitle()) {
        title_->setText(model_.liveTitle());
        title_->setCursorPosition(0); // a long title shows its start
    }
    refreshTagRow(session);
    region_->setPaused(state_ == PanelState::paused);
    region_->setHoldsCard(state_ != PanelState::idle);
    region_->refresh();

    const std::optional<QString>& error = model_.captureError();
    captureError_->setText(error.value_or(QString()));
    captureError_->setVisible(error.has_value());

    recordingFooter_->setVisible(state_ == PanelState::recording);
    pausedFooter_->setVisible(state_ == PanelState::paused);
    startSection_->setVisible(state_ == PanelState::idle);
    if (state_ == PanelState::recording)
        devices_->refresh();
    else
        startSection_->refresh();
}

void LivePanelView::refreshHeader(const std::optional<CallSession>& session)
{
    const HeaderModel header =
        headerModel(state_, model_.salesPackEnabled(), model_.talkRatioReady());
    header_->setVisible(header.shown);
    if (!header.shown)
        return;
    dot_->setToken(header.dot);
    stateText_->setText(header.text);
    stateText_->setColorToken(header.textColor);
    stateText_->setProperty("qmColor", QString::fromLatin1(QMColor::name(header.textColor)));
    LiveStyle::applyTextColor(timer_, header.textColor);
    timer_->setSession(*session);
    stateRow_->setAccessibleName(header.text + QStringLiteral(" ") + timer_->text());
    talkRatio_->setVisible(header.talk == TalkWidget::bar);
    talkWarmingUp_->setVisible(header.talk == TalkWidget::warmingUp);
    if (header.talk == TalkWidget::bar &&
        (talkRatio_->micFraction() != model_.micTalkFraction() || !talkRatio_->target()))
        talkRatio_->setValues(model_.micTalkFraction(), QMTalkRatioBar::salesTarget);
}

void LivePanelView::refreshTagRow(const std::optional<CallSession>& session)
{
    const TagRowModel row = tagRowModel(session, model_.pendingAccountID(),
                                        model_.pendingContactID(), model_.accountStore());
    const QColor color = QMTheme::color(this, row.color);
    tagButton_->setText(buttonTitle(row.text));
    tagButton_->setToolTip(row.tooltip);
    tagButton_->setIcon(QIcon(QMSymbol::pixmap(row.symbol, 10.5, color, devicePixelRatioF())));
    tagButton_->setIconSize(QSize(11, 11));
    tagButton_->setProperty("qmSymbol", row.symbol);
    tagButton_->setProperty("qmColor", QString::fromLatin1(QMColor::name(row.color)));
    tagButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
            .arg(color.name(QColor::HexArgb)));
}

void LivePanelView::openTagSheet()
{
    if (tagSheet_) {
        tagSheet_->raise();
        return;
    }
    const std::optional<CallSession> session =
        currentSession(model_.callSessions(), model_.currentSessionID());
    const std::optional<QUuid> id = session ? std::optional<QUuid>(session->id) : std::nullopt;
    QDialog* sheet = seams_.makeTagSheet ? seams_.makeTagSheet(this, id) : nullptr;
    if (!sheet)
        return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    tagSheet_ = sheet;
    sheet->open();
}

void LivePanelView::processAndClose()
{
    model_.processRecording();
    closeWithoutGuard();
}

void LivePanelView::closeWithoutGuard()
{
    bypassGuard_ = true;
    window()->close();
    bypassGuard_ = false;
}

void LivePanelView::askBeforeClosing()
{
    if (closeGuard_) {
        closeGuard_->raise();
        return;
    }
    using Role = QMConfirmDialog::Role;
    auto* dialog = new QMConfirmDialog(
        QString::fromUtf8(Text::closeGuardTitle), QString::fromUtf8(Text::closeGuardMessage),
        {{QString::fromUtf8(Text::processNow), Role::defaultAction, [this] { processAndClose(); }},
         {QString::fromUtf8(Text::closeWithoutProcessing), Role::destructive,
          [this] {
              model_.discardRecording();
              closeWithoutGuard();
          }},
         {QString::fromUtf8(Text::cancel), Role::cancel, {}}},
        this);
    dialog->setObjectName(QStringLiteral("livePanel.closeGuardDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeGuard_ = dialog;
    dialog->open();
}

bool LivePanelView::holdClose()
{
    if (bypassGuard_ || quitting_ ||
        !hasSomethingToLose(currentSession(model_.callSessions(), model_.currentSessionID())))
        return false;
    askBeforeClosing();
    return true;
}

void LivePanelView::closeEvent(QCloseEvent* event)
{
    if (holdClose())
        event->ignore();
    else
        event->accept();
}

void LivePanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    // Inside a window of the shell, the close requests go to that window, and the window opens
    // as tall as the panel wants (it is not on the screen yet).
    if (window() != this) {
        window()->installEventFilter(this);
        const int grow = openingHeight() - height();
        if (grow > 0)
            window()->resize(window()->width(), window()->height() + grow);
    }
    model_.setCallAudioConfirmed(
        Preferences::boolValue(QString::fromLatin1(AppModel::callAudioConfirmedKey))
            .value_or(false));
    model_.audioDevices().refreshInputDevices();
    model_.audioDevices().refreshOutputDevices();
}

bool LivePanelView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Measured once the layout requests of this turn have all been handled: in the middle of
    // them a footer that has just been swapped can still count at its old height.
    if (event->type() == QEvent::LayoutRequest)
        fitLater_.schedule();
    return handled;
}

void LivePanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitContent();
}

void LivePanelView::fitContent()
{
    // Wrapped texts take all the lines they need: the window is never shorter than its content
    // at its width, nor than the panel's own minimum.
    QLayout* column = layout();
    const int content = column->hasHeightForWidth() ? column->totalMinimumHeightForWidth(width())
                                                    : column->totalMinimumSize().height();
    const int needed = std::max(minimumPanelHeight, content);
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    if (height() < needed) {
        QWidget* frame = window();
        frame->resize(frame->width(), frame->height() + needed - height());
    }
}

int LivePanelView::recordingHeightWithCard() const
{
    const QMargins margins = layout()->contentsMargins();
    const int inner = width() - margins.left() - margins.right();
    const auto heightOf = [inner](const QWidget* widget) {
        return widget->hasHeightForWidth() ? widget->heightForWidth(inner)
                                           : widget->sizeHint().height();
    };
    const int gap = layout()->spacing();
    int height = margins.top() + margins.bottom();
    // The header with the taller of the two talk-ratio lines while the sales pack is on.
    height += stateRow_->sizeHint().height();
    if (model_.salesPackEnabled())
        height +=
            header_->layout()->spacing() + std::max(heightOf(talkRatio_), heightOf(talkWarmingUp_));
    if (model_.micSeemsQuiet())
        height += gap + heightOf(quietNotice_);
    height += gap + title_->sizeHint().height();
    height += gap + tagButton_->sizeHint().height();
    height += gap + region_->heightForCardAtOpeningFraction(inner);
    height += gap + heightOf(recordingFooter_);
    return height;
}

int LivePanelView::openingHeight(std::optional<int> availableHeight) const
{
    if (!availableHeight && screen())
        availableHeight = screen()->availableGeometry().height();
    const int least = std::max(minimumHeight(), minimumPanelHeight);
    int wanted = std::max(least, recordingHeightWithCard());
    // The window frame takes some of the screen; a guess, since it is not known before mapping.
    constexpr int frameAllowance = 40;
    if (availableHeight)
        wanted = std::min(wanted, *availableHeight - frameAllowance);
    return std::max(least, wanted);
}

bool LivePanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && watched != this && event->type() == QEvent::Close && holdClose()) {
        event->ignore();
        return true;
    }
    if (watched == qApp && event->type() == QEvent::Quit && !quitting_) {
        // The close events of the quit come while this event is delivered; a quit that another
        // window refuses leaves the guard as it was.
        quitting_ = true;
        QTimer::singleShot(0, this, [this] { quitting_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmere
