#include "ui/knowledge/AskInlineView.h"

#include "ui/design/LiveStyle.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMCheckingPill.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

using Presentation = AskLogic::ResultPresentation;

// The history asks for the height of all its answers at its width, so a host with room shows
// them whole (a height limit still caps it). QScrollArea would keep asking for the height it
// measured when the first answer came.
class HistoryScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        QSize hint = QScrollArea::sizeHint();
        const QWidget* list = widget();
        const int width = viewport()->width();
        if (!list)
            return hint;
        const int height = list->hasHeightForWidth() && width > 0 ? list->heightForWidth(width)
                                                                  : list->sizeHint().height();
        hint.setHeight(height + 2 * frameWidth());
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Wrapped answers take another height at another width.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Three still dots: the search has started.
class ThinkingDots : public QWidget
{
public:
    explicit ThinkingDots(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(3 * 5 + 2 * 5, 5);
        setAccessibleName(utf8(AskLogic::searchingName));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor color = QMTheme::color(this, QMColor::Token::textMuted);
        color.setAlphaF(color.alphaF() * 0.6);
        p.setBrush(color);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(i * 10, 0, 5, 5));
    }
};

// A rounded panel on the pale accent wash, without a border.
class WashPanel : public QWidget
{
public:
    explicit WashPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), QMRadius::control, QMRadius::control);
        p.fillPath(path, QMTheme::color(this, QMColor::Token::accentWash));
    }
};

QMText* text(const QString& words, qreal pixels, QMColor::Token color, QWidget* parent,
             std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QMText(words, parent);
    label->setFont(QMFont::system(pixels, weight));
    label->setColorToken(color);
    label->setWordWrap(true);
    return label;
}

QMText* answerText(const QString& words, QWidget* parent)
{
    QMText* label = text(words, 13, QMColor::Token::textSecondary, parent);
    label->setObjectName(QStringLiteral("askAnswer"));
    label->setLineSpacing(3);
    return label;
}

QMText* sourceText(const QString& words, QWidget* parent)
{
    auto* label = new QMText(words, parent);
    label->setObjectName(QStringLiteral("askSource"));
    label->setFont(QMFont::font(QMFont::Token::mono));
    label->setColorToken(QMColor::Token::textMuted);
    label->setWordWrap(true);
    return label;
}

// A plain button of small muted words.
QPushButton* quietButton(const QString& words, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(words, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFont(QMFont::system(11));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    LiveStyle::setTextColor(button, QMColor::Token::textMuted);
    return button;
}

QWidget* resultWidget(const Presentation& shown, QWidget* parent)
{
    if (shown.card()) {
        auto* card = new QMCard(QMSpacing::s12, QMRadius::card - 1, parent);
        card->setObjectName(shown.kind == Presentation::Kind::noMatch
                                ? QStringLiteral("askNoMatchCard")
                                : QStringLiteral("askDoubtCard"));
        QVBoxLayout* column = card->contentLayout();
        column->setSpacing(QMSpacing::s8);
        if (shown.kind == Presentation::Kind::noMatch) {
            column->addWidget(answerText(shown.text, card));
            return card;
        }
        QMText* doubt = text(utf8(AskLogic::doubtText), 13, QMColor::Token::textSecondary, card);
        doubt->setObjectName(QStringLiteral("askDoubt"));
        column->addWidget(doubt);
        auto* title = new QMText(utf8(AskLogic::closestText));
        title->setFont(QMFont::system(12));
        title->setColorToken(QMColor::Token::textMuted);
        auto* disclosure = new QMDisclosureButton(title, 10, QMColor::Token::textMuted, card);
        disclosure->setObjectName(QStringLiteral("askClosest"));
        disclosure->setAccessibleName(utf8(AskLogic::closestText));
        column->addWidget(disclosure);
        auto* closest = new QWidget(card);
        closest->setObjectName(QStringLiteral("askClosestContent"));
        auto* inner = new QVBoxLayout(closest);
        inner->setContentsMargins(0, 4, 0, 0);
        inner->setSpacing(6);
        inner->addWidget(answerText(shown.text, closest));
        if (shown.sourceLine)
            inner->addWidget(sourceText(*shown.sourceLine, closest));
        closest->hide();
        column->addWidget(closest);
        QObject::connect(disclosure, &QAbstractButton::clicked, closest, [disclosure, closest] {
            disclosure->setOpen(!disclosure->isOpen());
            closest->setVisible(disclosure->isOpen());
        });
        return card;
    }
    auto* stack = new QWidget(parent);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    QWidget* pill = nullptr;
    switch (shown.pill) {
    case Presentation::Pill::checking:
        pill = new QMCheckingPill(stack);
        break;
    case Presentation::Pill::likely:
        pill = new QMConfidencePill(utf8(AskLogic::likelyText), QMConfidencePill::Tone::neutral,
                                    stack);
        break;
    default:
        pill = new QMConfidencePill(utf8(AskLogic::highText), QMConfidencePill::Tone::confident,
                                    stack);
        break;
    }
    pill->setObjectName(QStringLiteral("askPill"));
    column->addWidget(pill, 0, Qt::AlignLeft);
    column->addWidget(answerText(shown.text, stack));
    if (shown.sourceLine)
        column->addWidget(sourceText(*shown.sourceLine, stack));
    return stack;
}

void applyDecor(QWidget* entry, int index)
{
    const double opacity = AskLogic::entryDecor(index).opacity;
    if (opacity >= 1) {
        entry->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(entry);
    effect->setOpacity(opacity);
    entry->setGraphicsEffect(effect);
}

} // namespace

AskInlineView::AskInlineView(AppModel& model, std::function<void()> onDismiss,
                             std::optional<int> historyMaxHeight,
                             std::chrono::milliseconds quietThreshold, QWidget* parent)
    : QWidget(parent), session_(new AskSession(model, quietThreshold, this)),
      onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("askInline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s12);

    // The question field and its send button, on one rounded field.
    auto* inputRow = new QMCard(0, QMRadius::control, this);
    inputRow->setObjectName(QStringLiteral("askInputRow"));
    auto* rowLayout = new QHBoxLayout;
    rowLayout->setContentsMargins(10, 6, 10, 6);
    rowLayout->setSpacing(6);
    inputRow->contentLayout()->setContentsMargins(0, 0, 0, 0);
    inputRow->contentLayout()->addLayout(rowLayout);
    input_ = new QLineEdit(inputRow);
    input_->setObjectName(QStringLiteral("askInput"));
    input_->setPlaceholderText(utf8(AskLogic::placeholder));
    input_->setFont(QMFont::system(12.5));
    input_->setFrame(false);
    QMTheme::makeFieldTransparent(input_);
    rowLayout->addWidget(input_, 1);
    setFocusProxy(input_);
    send_ = new QToolButton(inputRow);
    send_->setObjectName(QStringLiteral("askSend"));
    send_->setAccessibleName(utf8(AskLogic::sendName));
    send_->setAutoRaise(true);
    send_->setIconSize(QSize(18, 18));
    send_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    send_->setCursor(Qt::PointingHandCursor);
    rowLayout->addWidget(send_, 0, Qt::AlignVCenter);
    column->addWidget(inputRow);
    connect(input_, &QLineEdit::returnPressed, this, &AskInlineView::submit);
    connect(input_, &QLineEdit::textChanged, this, &AskInlineView::updateSend);
    connect(send_, &QToolButton::clicked, this, &AskInlineView::submit);

    // The pending area: one of the dots, the still-looking bar or the hint, or nothing.
    dots_ = new ThinkingDots(this);
    dots_->setObjectName(QStringLiteral("askThinking"));
    column->addWidget(dots_);
    stillLooking_ = new WashPanel(this);
    stillLooking_->setObjectName(QStringLiteral("askStillLooking"));
    auto* bar = new QHBoxLayout(stillLooking_);
    bar->setContentsMargins(11, 8, 11, 8);
    QMText* looking =
        text(utf8(AskLogic::stillLookingText), 12.5, QMColor::Token::accentHover, stillLooking_);
    looking->setWordWrap(false);
    bar->addWidget(looking);
    bar->addStretch(1);
    QPushButton* dismiss =
        quietButton(utf8(AskLogic::dismissText), QStringLiteral("askDismiss"), stillLooking_);
    bar->addWidget(dismiss);
    column->addWidget(stillLooking_);
    connect(dismiss, &QPushButton::clicked, this, [this] {
        session_->dismiss();
        if (onDismiss_)
            onDismiss_();
    });
    hint_ = text(utf8(AskLogic::hintText), 11, QMColor::Token::textMuted, this);
    hint_->setObjectName(QStringLiteral("askHint"));
    column->addWidget(hint_);

    // The history: "Clear" above the answers.
    historyHeader_ = new QWidget(this);
    historyHeader_->setObjectName(QStringLiteral("askHistoryHeader"));
    auto* header = new QHBoxLayout(historyHeader_);
    header->setContentsMargins(0, 0, 0, 0);
    header->addStretch(1);
    QPushButton* clear =
        quietButton(utf8(AskLogic::clearText), QStringLiteral("askClear"), historyHeader_);
    header->addWidget(clear);
    column->addWidget(historyHeader_);
    connect(clear, &QPushButton::clicked, session_, &AskSession::clear);

    historyScroll_ = new HistoryScroll(this);
    historyScroll_->setObjectName(QStringLiteral("askHistory"));
    historyScroll_->setWidgetResizable(true);
    historyScroll_->setFrameShape(QFrame::NoFrame);
    historyScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    historyScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (historyMaxHeight)
        historyScroll_->setMaximumHeight(*historyMaxHeight);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("askHistoryList"));
    historyLayout_ = new QVBoxLayout(list);
    historyLayout_->setContentsMargins(0, 0, 0, 0);
    historyLayout_->setSpacing(QMSpacing::s12);
    historyLayout_->addStretch(1);
    historyScroll_->setWidget(list);
    // The answers lie on whatever holds the box; the scroll area and its content would fill
    // them in the window colour, a box of another shade on the ask window's surface.
    list->setAutoFillBackground(false);
    historyScroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(historyScroll_, 1);
    // Takes the room the history leaves while it is hidden, so the rest stays at the top.
    column->addStretch(0);
    earlier_ = new QMLabel(utf8(AskLogic::earlierText), QMColor::Token::textMuted, list);
    earlier_->setObjectName(QStringLiteral("askEarlier"));
    earlier_->setContentsMargins(0, 2, 0, 0);
    earlier_->hide();

    connect(session_, &AskSession::pendingChanged, this, &AskInlineView::showPending);
    connect(session_, &AskSession::entryInserted, this, &AskInlineView::insertEntry);
    connect(session_, &AskSession::entryChanged, this, &AskInlineView::replaceEntry);
    connect(session_, &AskSession::historyCleared, this, &AskInlineView::clearEntries);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, &AskInlineView::updateSend);

    updateSend();
    area_ = AskLogic::PendingArea::none; // so the first showing counts as a change
    showPending();
}

AskInlineView::~AskInlineView() = default;

void AskInlineView::submit()
{
    const QString text = input_->text();
    if (AskLogic::trimSpacesTabs(text).isEmpty())
        return;
    input_->clear();
    session_->submit(text);
}

void AskInlineView::updateSend()
{
    const bool enabled = AskLogic::sendEnabled(input_->text());
    const QMColor::Token token = enabled ? QMColor::Token::accent : QMColor::Token::textMuted;
    send_->setEnabled(enabled);
    send_->setProperty("qmColor", QString::fromUtf8(QMColor::name(token)));
    const QPixmap pixmap = QMSymbol::pixmap(QStringLiteral("arrow.up.circle.fill"), 18,
                                            QMTheme::color(this, token), devicePixelRatioF());
    QIcon icon;
    // A disabled button would otherwise grey the symbol itself.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    send_->setIcon(icon);
}

void AskInlineView::showPending()
{
    const auto area =
        AskLogic::pendingArea(session_->pendingQuestion().has_value(),
                              session_->pastQuietThreshold(), session_->history().isEmpty());
    dots_->setVisible(area == AskLogic::PendingArea::dots);
    stillLooking_->setVisible(area == AskLogic::PendingArea::stillLooking);
    hint_->setVisible(area == AskLogic::PendingArea::hint);
    const bool hasHistory = !session_->history().isEmpty();
    historyHeader_->setVisible(hasHistory);
    historyScroll_->setVisible(hasHistory);
    if (area != area_) {
        area_ = area;
        Q_EMIT pendingAreaChanged(area);
    }
}

QWidget* AskInlineView::buildEntry(const AskSession::Entry& entry)
{
    auto* widget = new QWidget(historyScroll_->widget());
    widget->setObjectName(QStringLiteral("askEntry/") + entry.id.toString(QUuid::WithoutBraces));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    QMText* question =
        text(entry.question, 11.5, QMColor::Token::textSecondary, widget, QFont::Medium);
    question->setObjectName(QStringLiteral("askQuestion"));
    column->addWidget(question);
    column->addWidget(resultWidget(AskLogic::presentation(entry.result), widget));
    return widget;
}

void AskInlineView::insertEntry(const QUuid& id)
{
    const QList<AskSession::Entry>& history = session_->history();
    if (history.isEmpty() || history.first().id != id)
        return;
    QWidget* widget = buildEntry(history.first());
    entries_.insert(id, widget);
    historyLayout_->insertWidget(0, widget);
    // Only the new entry and the one it pushed to second place change their decor.
    if (history.size() > 1) {
        if (QWidget* previous = entries_.value(history.at(1).id))
            applyDecor(previous, 1);
    }
    placeEarlierLabel();
    showPending();
    historyScroll_->updateGeometry();
}

void AskInlineView::replaceEntry(const QUuid& id)
{
    const QList<AskSession::Entry>& history = session_->history();
    for (int i = 0; i < history.size(); ++i) {
        if (history.at(i).id != id)
            continue;
        QWidget* old = entries_.value(id);
        if (!old)
            return;
        QWidget* widget = buildEntry(history.at(i));
        // The layout hands back the old entry's item, which is ours to delete.
        delete historyLayout_->replaceWidget(old, widget);
        delete old;
        entries_.insert(id, widget);
        applyDecor(widget, i);
        historyScroll_->updateGeometry();
        return;
    }
}

void AskInlineView::clearEntries()
{
    for (QWidget* widget : std::as_const(entries_))
        delete widget;
    entries_.clear();
    placeEarlierLabel();
    showPending();
    historyScroll_->updateGeometry();
}

void AskInlineView::placeEarlierLabel()
{
    historyLayout_->removeWidget(earlier_);
    if (session_->history().size() < 2) {
        earlier_->hide();
        return;
    }
    historyLayout_->insertWidget(1, earlier_);
    earlier_->show();
}

} // namespace quillmere
