#include "ui/live/LiveConversationView.h"

#include "app/AppModel.h"
#include "app/LiveLookups.h"
#include "ui/design/LiveStyle.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LiveCardWidget.h"
#include "ui/live/LiveConversationLogic.h"
#include "ui/live/LiveSymbolButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {

using namespace LiveConversationLogic;

namespace {

constexpr int scrollMilliseconds = 200;
constexpr int pillLift = 6;
constexpr qreal pillTextSize = 11.5;
constexpr int pillSymbolSize = 10;
constexpr int pillPaddingX = 10;
constexpr int pillPaddingY = 5;
constexpr int pillGap = 4;

// What a card that must stay readable holds: a question on two lines, the longest pill, an answer
// on two lines and a source.
LiveAutoAnswer sampleCard()
{
    LiveAutoAnswer card;
    card.question = QStringLiteral("What does the plan\ncost per seat?");
    QueryResult result;
    result.path = QueryPath::tier2Generated;
    result.answer = QStringLiteral("Forty euros per seat\nand month.");
    result.source = QStringLiteral("Pricing.pdf");
    card.result = result;
    return card;
}

std::optional<QString> lastAnswerOf(const QList<LiveAutoAnswer>& cards)
{
    if (cards.isEmpty() || !cards.last().result)
        return std::nullopt;
    return cards.last().result->answer;
}

} // namespace

// The row for typed questions: the field and the ask button on the surface, outlined.
class LiveConversationView::InputRow : public QWidget
{
public:
    InputRow()
    {
        connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = rect();
        QPainterPath shape;
        shape.addRoundedRect(outer, QMRadius::control, QMRadius::control);
        p.fillPath(shape, QMTheme::color(this, QMColor::Token::surface));
        p.setPen(QPen(QMTheme::color(this, QMColor::Token::border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), QMRadius::control - 0.5,
                          QMRadius::control - 0.5);
    }
};

// Lets the view keep a strip under the cards for the pill.
class LiveConversationView::Scroll : public QScrollArea
{
public:
    using QScrollArea::setViewportMargins;
    using QScrollArea::viewportMargins;
};

// "New question": a capsule over the bottom of the cards that leads down to the newest one.
class LiveConversationView::Pill : public QAbstractButton
{
public:
    explicit Pill(QWidget* parent) : QAbstractButton(parent)
    {
        setText(QString::fromUtf8(Text::newQuestion));
        setAccessibleName(text());
        setFont(QMFont::system(pillTextSize, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setProperty("qmSymbol", QStringLiteral("arrow.down"));
        setProperty("qmColor", QString::fromLatin1(QMColor::name(QMColor::Token::accent)));
        connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        const qreal width = pillSymbolSize + pillGap + fm.horizontalAdvance(text());
        const qreal height = std::max<qreal>(fm.height(), pillSymbolSize);
        return {int(std::ceil(width)) + 2 * pillPaddingX,
                int(std::ceil(height)) + 2 * pillPaddingY};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = rect();
        const qreal radius = outer.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(outer, radius, radius);
        p.fillPath(capsule, QMColor::underWhiteLabel(QMTheme::color(this, QMColor::Token::accent)));
        if (isDown())
            p.setOpacity(0.8);
        const QRectF symbol(pillPaddingX, (outer.height() - pillSymbolSize) / 2, pillSymbolSize,
                            pillSymbolSize);
        QMSymbol::paint(p, QStringLiteral("arrow.down"), symbol, Qt::white, true);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(outer.adjusted(pillPaddingX + pillSymbolSize + pillGap, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

LiveConversationView::LiveConversationView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), scroll_(new Scroll), content_(new QWidget),
      column_(new QVBoxLayout(content_)),
      hint_(LiveStyle::text(QString::fromUtf8(Text::hint), 11, QMColor::Token::textMuted)),
      marker_(new QWidget), pill_(new Pill(this)), scrolling_(nullptr), inputRow_(new InputRow),
      input_(new QLineEdit), askButton_(new LiveSymbolButton(QStringLiteral("arrow.up.circle.fill"),
                                                             18, QMColor::Token::textMuted)),
      sample_(new LiveCardWidget(sampleCard(), this))
{
    setObjectName(QStringLiteral("livePanel.conversation"));
    sample_->setObjectName(QStringLiteral("conversation.sampleCard"));
    sample_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s8);

    // 1. The cards, and after them the marker whose position tells whether the end is in view.
    scroll_->setObjectName(QStringLiteral("conversation.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setObjectName(QStringLiteral("conversation"));
    content_->setAutoFillBackground(false);
    column_->setContentsMargins(0, 2, 0, 2);
    column_->setSpacing(QMSpacing::s12);
    hint_->setObjectName(QStringLiteral("conversation.hint"));
    column_->addWidget(hint_);
    marker_->setObjectName(QStringLiteral("conversation-bottom"));
    marker_->setFixedHeight(1);
    column_->addWidget(marker_);
    column_->addStretch(1);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_, 1);

    // 2. The field for typed questions and its button.
    auto* inputRow = inputRow_;
    inputRow->setObjectName(QStringLiteral("conversation.inputRow"));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    input_->setObjectName(QStringLiteral("conversation.input"));
    input_->setFrame(false);
    input_->setPlaceholderText(QString::fromUtf8(Text::askPlaceholder));
    input_->setFont(QMFont::system(12.5));
    input_->setTextMargins(0, 0, 0, 0);
    LiveStyle::followAppearance(input_, [this] {
        QPalette palette = input_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, QMTheme::color(this, QMColor::Token::text));
        palette.setColor(QPalette::PlaceholderText,
                         QMTheme::color(this, QMColor::Token::textMuted));
        input_->setPalette(palette);
    });
    row->addWidget(input_, 1, Qt::AlignVCenter);
    askButton_->setObjectName(QStringLiteral("conversation.askButton"));
    askButton_->setAccessibleName(QString::fromUtf8(Text::ask));
    askButton_->setToolTip(QString::fromUtf8(Text::ask));
    row->addWidget(askButton_, 0, Qt::AlignVCenter);
    layout->addWidget(inputRow);
    connect(input_, &QLineEdit::textChanged, this, &LiveConversationView::textChanged);
    connect(input_, &QLineEdit::returnPressed, this, &LiveConversationView::submit);
    connect(askButton_, &QAbstractButton::clicked, this, &LiveConversationView::submit);
    textChanged();

    // 3. The pill floats over the cards; only the scroll is animated.
    pill_->setObjectName(QStringLiteral("conversation.newQuestionPill"));
    pill_->hide();
    connect(pill_, &QAbstractButton::clicked, this, [this] {
        if (state_.onPill())
            scrollToBottom();
        showPill();
    });
    QScrollBar* bar = scroll_->verticalScrollBar();
    scrolling_ = new QPropertyAnimation(bar, "value", this);
    scrolling_->setDuration(scrollMilliseconds);
    scrolling_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrolling_, &QAbstractAnimation::finished, this, &LiveConversationView::reportPosition);
    connect(bar, &QScrollBar::valueChanged, this, &LiveConversationView::reportPosition);
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        // A scroll under way goes to where the end is now.
        if (isScrolling())
            scrolling_->setEndValue(bottomTarget());
        reportPosition();
    });
    marker_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);

    connect(&model_.liveLookups(), &LiveLookups::liveAutoAnswersChanged, this,
            [this] { refreshLater_.schedule(); });
    // What is there already shows without scrolling: the view opens at the top.
    syncCards();
    shownCount_ = model_.liveLookups().liveAutoAnswers().size();
    lastAnswer_ = lastAnswerOf(model_.liveLookups().liveAutoAnswers());
}

QList<LiveCardWidget*> LiveConversationView::cards() const
{
    QList<LiveCardWidget*> shown;
    shown.reserve(order_.size());
    for (const QUuid& id : order_)
        shown.append(cards_.value(id));
    return shown;
}

bool LiveConversationView::isScrolling() const
{
    return scrollPosted_ || scrolling_->state() == QAbstractAnimation::Running;
}

void LiveConversationView::submit()
{
    const std::optional<QString> question = submittableText(input_->text());
    if (!question)
        return;
    // The field empties first: the card the model adds is then the only trace of the text.
    input_->clear();
    model_.liveLookups().askInLivePanel(*question);
}

int LiveConversationView::neededHeight(int width, bool withCard) const
{
    const int field = inputRow_->sizeHint().height();
    const QMargins padding = column_->contentsMargins();
    if (!withCard) {
        // Before a call the area holds its hint, whole and without a scroll bar.
        const int hint = hint_->heightForWidth(std::max(1, width));
        return padding.top() + hint + column_->spacing() + marker_->height() + padding.bottom() +
               layout()->spacing() + field;
    }
    // The cards may share the width with a scroll bar.
    const int bar =
        std::max(scroll_->verticalScrollBar()->sizeHint().width(),
                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_)) +
        std::max(0, style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, scroll_));
    const int card = sample_->heightForWidth(std::max(1, width - bar));
    // Followed to its end, the area shows the end marker under the card too.
    const int cards =
        padding.top() + card + column_->spacing() + marker_->height() + padding.bottom();
    return cards + layout()->spacing() + field;
}

QRect LiveConversationView::visibleCardArea() const
{
    return QRect(scroll_->viewport()->mapTo(this, QPoint()), scroll_->viewport()->size());
}

bool LiveConversationView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == marker_ && event->type() == QEvent::Move) ||
        (watched == scroll_->viewport() && event->type() == QEvent::Resize)) {
        reportPosition();
        if (watched != marker_)
            placePill();
    }
    return QWidget::eventFilter(watched, event);
}

void LiveConversationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePill();
}

void LiveConversationView::refresh()
{
    const QList<LiveAutoAnswer>& answers = model_.liveLookups().liveAutoAnswers();
    // Decided on the position last reported, before the new cards move the end away.
    bool scroll = false;
    if (answers.size() != shownCount_) {
        shownCount_ = answers.size();
        const auto lastOrigin = answers.isEmpty()
                                    ? std::nullopt
                                    : std::optional<LiveAutoAnswer::Origin>(answers.last().origin);
        scroll = state_.onCountChanged(lastOrigin);
    }
    const std::optional<QString> lastAnswer = lastAnswerOf(answers);
    if (lastAnswer != lastAnswer_) {
        lastAnswer_ = lastAnswer;
        scroll = state_.onLastAnswerChanged() || scroll;
    }
    syncCards();
    showPill();
    if (scroll)
        scrollToBottom();
}

void LiveConversationView::syncCards()
{
    const QList<LiveAutoAnswer>& answers = model_.liveLookups().liveAutoAnswers();
    QSet<QUuid> wanted;
    wanted.reserve(answers.size());
    for (const LiveAutoAnswer& answer : answers)
        wanted.insert(answer.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        LiveCardWidget* gone = it.value();
        column_->removeWidget(gone);
        delete gone; // never from its own signal: refreshes are queued
        it = cards_.erase(it);
    }
    order_.removeIf([this](const QUuid& id) { return !cards_.contains(id); });

    // Cards keep their widgets; only new ones are made, and only misplaced ones move.
    qsizetype position = 0;
    for (const LiveAutoAnswer& answer : answers) {
        if (position < order_.size() && order_[position] == answer.id) {
            cards_.value(answer.id)->setCard(answer);
            ++position;
            continue;
        }
        LiveCardWidget* card = cards_.value(answer.id);
        if (card) {
            if (order_.indexOf(answer.id) < position)
                continue; // the same id twice: its first entry has the widget
            column_->removeWidget(card);
            order_.removeOne(answer.id);
            card->setCard(answer);
        } else {
            card = new LiveCardWidget(answer);
            connect(card, &LiveCardWidget::removeRequested, &model_.liveLookups(),
                    &LiveLookups::dismissLiveAutoAnswer);
            cards_.insert(answer.id, card);
        }
        column_->insertWidget(int(position) + 1, card);
        order_.insert(position, answer.id);
        card->show();
        ++position;
    }
    hint_->setVisible(answers.isEmpty());
}

void LiveConversationView::reportPosition()
{
    // On the way to the end the view counts as there; where it stops is reported then.
    if (isScrolling())
        return;
    const double markerY = marker_->y() - scroll_->verticalScrollBar()->value();
    state_.onPosition(markerY, scroll_->viewport()->height());
    showPill();
}

void LiveConversationView::showPill()
{
    const bool shown = state_.hasUnseen();
    if (pill_->isHidden() != shown)
        return;
    // The pill stands in a strip of its own under the cards, so it hides no question in a
    // short area; the strip goes with it.
    static_cast<Scroll*>(scroll_)->setViewportMargins(
        0, 0, 0, shown ? pill_->sizeHint().height() + 2 * pillLift : 0);
    pill_->setVisible(shown);
    if (shown) {
        placePill();
        pill_->raise();
    }
}

void LiveConversationView::placePill()
{
    const QSize size = pill_->sizeHint();
    const QRect area = scroll_->geometry();
    pill_->setGeometry(area.x() + (area.width() - size.width()) / 2,
                       area.y() + area.height() - pillLift - size.height(), size.width(),
                       size.height());
}

void LiveConversationView::scrollToBottom()
{
    // The new cards are not laid out yet: the scroll starts once they are.
    if (scrollPosted_)
        return;
    scrollPosted_ = true;
    QMetaObject::invokeMethod(this, &LiveConversationView::startScroll, Qt::QueuedConnection);
}

void LiveConversationView::startScroll()
{
    scrollPosted_ = false;
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_, &layoutRequest);
    column_->activate();
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = bottomTarget();
    scrolling_->stop();
    if (bar->value() == target) {
        reportPosition();
        return;
    }
    scrolling_->setStartValue(bar->value());
    scrolling_->setEndValue(target);
    scrolling_->start();
}

int LiveConversationView::bottomTarget() const
{
    // The marker's lower edge on the lower edge of the visible area.
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = marker_->geometry().bottom() + 1 - scroll_->viewport()->height();
    return std::clamp(target, bar->minimum(), bar->maximum());
}

void LiveConversationView::textChanged()
{
    const bool enabled = askEnabled(input_->text());
    askButton_->setEnabled(enabled);
    askButton_->setColorToken(enabled ? QMColor::Token::accent : QMColor::Token::textMuted);
}

} // namespace quillmere
