#include "ui/live/LiveCardWidget.h"

#include "ui/design/LiveStyle.h"
#include "ui/design/QMAccessibility.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMCheckingPill.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LiveSymbolButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

using namespace LiveConversationLogic;

namespace {

constexpr int rowGap = 4;
constexpr int bubbleSideRoom = 40;
constexpr int bubbleRadius = 12;
constexpr int answerGap = 6;
constexpr qreal answerLineSpacing = 3;

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QMText* sourceText()
{
    auto* text = new QMText;
    text->setFont(QMFont::font(QMFont::Token::mono));
    text->setColorToken(QMColor::Token::textMuted);
    text->setWordWrap(true);
    return text;
}

} // namespace

// The question in a rounded bubble: the fill tells own questions from the other side's.
class LiveCardWidget::Bubble : public QWidget
{
public:
    Bubble() : text_(LiveStyle::text(QString(), 12, QMColor::Token::text, true, QFont::Medium))
    {
        text_->setObjectName(QStringLiteral("card.question"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 7, 10, 7);
        layout->addWidget(text_);
        connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    }
    QMText* text() const { return text_; }
    void setFill(QMColor::Token fill)
    {
        fill_ = fill;
        setProperty("qmColor", QString::fromLatin1(QMColor::name(fill)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), bubbleRadius, bubbleRadius);
        p.fillPath(shape, QMTheme::color(this, fill_));
    }

private:
    QMText* text_;
    QMColor::Token fill_ = QMColor::Token::surface2;
};

LiveCardWidget::LiveCardWidget(const LiveAutoAnswer& card, QWidget* parent)
    : QWidget(parent), card_(card), body_(new QWidget), origin_(new QWidget),
      originText_(LiveStyle::text(QString(), 10.5, QMColor::Token::accent, false, QFont::Medium)),
      remove_(
          new LiveSymbolButton(QStringLiteral("xmark.circle.fill"), 12, QMColor::Token::textMuted)),
      bubble_(new Bubble), answerBox_(new QMCard(QMSpacing::s12, QMRadius::card - 1)),
      looking_(new QWidget), noMatch_(LiveStyle::text(QString::fromUtf8(Text::noMatch), 13,
                                                      QMColor::Token::textSecondary)),
      doubtful_(new QWidget),
      closestHeader_(new QMDisclosureButton(LiveStyle::text(QString::fromUtf8(Text::showClosest),
                                                            12, QMColor::Token::textMuted, false),
                                            9, QMColor::Token::textMuted)),
      closestContent_(new QWidget),
      closestAnswer_(LiveStyle::text(QString(), 13, QMColor::Token::textSecondary)),
      closestSource_(sourceText()), pillRow_(new QWidget),
      answer_(LiveStyle::text(QString(), 13, QMColor::Token::text)), source_(sourceText())
{
    setObjectName(QStringLiteral("card/") + card_.id.toString(QUuid::WithoutBraces));
    body_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    body_->installEventFilter(this);
    auto* rows = column(body_, rowGap);

    // 1. Header: where the question came from, and the remove control.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("card.header"));
    headerRow_ = new QHBoxLayout(header);
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->setSpacing(rowGap);
    origin_->setObjectName(QStringLiteral("card.origin"));
    auto* originRow = new QHBoxLayout(origin_);
    originRow->setContentsMargins(0, 0, 0, 0);
    originRow->setSpacing(rowGap);
    originRow->addWidget(originText_, 0, Qt::AlignVCenter);
    remove_->setObjectName(QStringLiteral("card.remove"));
    remove_->setAccessibleName(QString::fromUtf8(Text::remove));
    remove_->setToolTip(QString::fromUtf8(Text::remove));
    connect(remove_, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(id()); });
    headerRow_->addStretch(0);
    headerRow_->addWidget(origin_, 0, Qt::AlignVCenter);
    headerRow_->addStretch(1);
    headerRow_->addWidget(remove_, 0, Qt::AlignVCenter);
    rows->addWidget(header);

    // 2. The question, with room left on the far side.
    bubble_->setObjectName(QStringLiteral("card.bubble"));
    bubbleRow_ = new QHBoxLayout;
    bubbleRow_->setContentsMargins(0, 0, 0, 0);
    bubbleRow_->setSpacing(0);
    bubbleRow_->addSpacerItem(new QSpacerItem(0, 0));
    bubbleRow_->addWidget(bubble_);
    bubbleRow_->addSpacerItem(new QSpacerItem(0, 0));
    rows->addLayout(bubbleRow_);

    // 3. The answer area; one of its pieces shows at a time.
    answerBox_->setObjectName(QStringLiteral("card.answerBox"));
    auto* answerColumn = answerBox_->contentLayout();
    answerColumn->setSpacing(answerGap);

    looking_->setObjectName(QStringLiteral("card.looking"));
    auto* lookingRow = new QHBoxLayout(looking_);
    lookingRow->setContentsMargins(0, 0, 0, 0);
    lookingRow->setSpacing(answerGap);
    lookingRow->addWidget(new QMSpinner(QMSpinner::Size::small), 0, Qt::AlignVCenter);
    lookingRow->addWidget(
        LiveStyle::text(QString::fromUtf8(Text::looking), 12, QMColor::Token::textSecondary), 1,
        Qt::AlignVCenter);
    QMAccessibility::makeElement(looking_, QAccessible::StaticText,
                                 QString::fromUtf8(Text::looking), true);
    answerColumn->addWidget(looking_);

    noMatch_->setObjectName(QStringLiteral("card.noMatch"));
    answerColumn->addWidget(noMatch_);

    doubtful_->setObjectName(QStringLiteral("card.doubtful"));
    auto* doubtfulColumn = column(doubtful_, answerGap);
    doubtfulColumn->addWidget(
        LiveStyle::text(QString::fromUtf8(Text::doubtful), 13, QMColor::Token::textSecondary));
    auto* closest = new QWidget;
    auto* closestColumn = column(closest, rowGap);
    closestHeader_->setObjectName(QStringLiteral("card.closestDisclosure"));
    closestHeader_->setAccessibleNames(QString::fromUtf8(Text::showClosest),
                                       QString::fromUtf8(Text::showClosest));
    connect(closestHeader_, &QAbstractButton::clicked, this,
            &LiveCardWidget::toggleClosestInformation);
    closestColumn->addWidget(closestHeader_);
    closestContent_->setObjectName(QStringLiteral("card.closestContent"));
    auto* contentColumn = column(closestContent_, answerGap);
    closestAnswer_->setObjectName(QStringLiteral("card.closestAnswer"));
    closestAnswer_->setLineSpacing(answerLineSpacing);
    contentColumn->addWidget(closestAnswer_);
    closestSource_->setObjectName(QStringLiteral("card.closestSource"));
    contentColumn->addWidget(closestSource_);
    closestContent_->hide();
    closestColumn->addWidget(closestContent_);
    doubtfulColumn->addWidget(closest);
    answerColumn->addWidget(doubtful_);

    // A pill wider than a narrow column wraps its words rather than being cut at the edge.
    auto* pillLayout = new QHBoxLayout(pillRow_);
    pillLayout->setContentsMargins(0, 0, 0, 0);
    pillLayout->setSpacing(0);
    pillLayout->addStretch(1);
    answerColumn->addWidget(pillRow_);
    answer_->setObjectName(QStringLiteral("card.answer"));
    answer_->setLineSpacing(answerLineSpacing);
    answerColumn->addWidget(answer_);
    source_->setObjectName(QStringLiteral("card.source"));
    answerColumn->addWidget(source_);
    rows->addWidget(answerBox_);

    applyOrigin();
    applyAnswer();
}

void LiveCardWidget::setCard(const LiveAutoAnswer& card)
{
    if (card == card_)
        return;
    const bool originChanged = card.origin != card_.origin;
    const bool resultChanged = card.result != card_.result;
    card_ = card;
    if (originChanged)
        applyOrigin();
    else
        bubble_->text()->setText(card_.question);
    if (resultChanged)
        applyAnswer();
    contentChanged();
}

QSize LiveCardWidget::sizeHint() const
{
    return body_->sizeHint();
}

QSize LiveCardWidget::minimumSizeHint() const
{
    return body_->minimumSizeHint();
}

int LiveCardWidget::heightForWidth(int width) const
{
    // The column asks every card again whenever one changes; only this card's changes cost a
    // layout of its texts.
    for (const auto& [cachedWidth, height] : heights_)
        if (cachedWidth == width)
            return height;
    const int height = body_->layout()->totalHeightForWidth(width);
    if (heights_.size() >= 4)
        heights_.removeFirst();
    heights_.append({width, height});
    return height;
}

bool LiveCardWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The card's own content changed its size: the column must ask again.
    if (watched == body_ && event->type() == QEvent::LayoutRequest)
        contentChanged();
    return QWidget::eventFilter(watched, event);
}

void LiveCardWidget::resizeEvent(QResizeEvent* event)
{
    body_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void LiveCardWidget::contentChanged()
{
    heights_.clear();
    updateGeometry();
}

bool LiveCardWidget::closestInformationOpen() const
{
    return closestHeader_->isOpen();
}

void LiveCardWidget::applyOrigin()
{
    const OriginLabel label = originLabel(card_.origin);
    originText_->setText(label.text);
    originText_->setColorToken(label.color);
    origin_->setProperty("qmColor", QString::fromLatin1(QMColor::name(label.color)));
    origin_->setProperty("qmSymbol", label.symbol);
    delete originSymbol_;
    originSymbol_ = nullptr;
    if (!label.symbol.isEmpty()) {
        originSymbol_ = new QMSymbolView(label.symbol, 11, label.color);
        static_cast<QHBoxLayout*>(origin_->layout())
            ->insertWidget(0, originSymbol_, 0, Qt::AlignVCenter);
    }
    QMAccessibility::makeElement(origin_, QAccessible::StaticText, label.text, true);

    // Own questions sit at the trailing edge, the other side's at the leading edge.
    headerRow_->setStretch(0, label.own ? 1 : 0);
    headerRow_->setStretch(2, label.own ? 0 : 1);
    const auto room = [](bool wanted) {
        // Takes the free width but never gives up its 40.
        return wanted ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed;
    };
    bubbleRow_->itemAt(0)->spacerItem()->changeSize(label.own ? bubbleSideRoom : 0, 0,
                                                    room(label.own), QSizePolicy::Minimum);
    bubbleRow_->itemAt(2)->spacerItem()->changeSize(label.own ? 0 : bubbleSideRoom, 0,
                                                    room(!label.own), QSizePolicy::Minimum);
    bubbleRow_->invalidate();
    bubble_->setFill(label.own ? QMColor::Token::accentWash : QMColor::Token::surface2);
    bubble_->text()->setText(card_.question);
}

void LiveCardWidget::applyAnswer()
{
    const AnswerView view = answerView(card_.result);
    if (viewShown_ && view == view_)
        return;
    view_ = view;
    viewShown_ = true;
    using Kind = AnswerView::Kind;
    looking_->setVisible(view.kind == Kind::looking);
    noMatch_->setVisible(view.kind == Kind::noMatch);
    doubtful_->setVisible(view.kind == Kind::doubtful);
    const bool answered = view.kind == Kind::answer;
    pillRow_->setVisible(answered);
    answer_->setVisible(answered);
    source_->setVisible(answered && view.sourceLine);
    if (view.kind == Kind::doubtful) {
        closestAnswer_->setText(view.answer);
        closestSource_->setText(view.sourceLine.value_or(QString()));
        closestSource_->setVisible(view.sourceLine.has_value());
    } else if (answered) {
        setPill(view.pill);
        answer_->setText(view.answer);
        source_->setText(view.sourceLine.value_or(QString()));
    }
}

void LiveCardWidget::setPill(AnswerView::Pill pill)
{
    if (pill == pillKind_ && pill_)
        return;
    delete pill_;
    pill_ = nullptr;
    pillKind_ = pill;
    if (pill == AnswerView::Pill::checking)
        pill_ = new QMCheckingPill;
    else if (pill != AnswerView::Pill::none)
        pill_ = new QMConfidencePill(pillLabel(pill), pill == AnswerView::Pill::confident
                                                          ? QMConfidencePill::Tone::confident
                                                          : QMConfidencePill::Tone::neutral);
    if (!pill_)
        return;
    pill_->setObjectName(QStringLiteral("card.pill"));
    if (qobject_cast<QMConfidencePill*>(pill_)) {
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        pill_->setSizePolicy(policy);
    }
    static_cast<QHBoxLayout*>(pillRow_->layout())->insertWidget(0, pill_);
}

void LiveCardWidget::toggleClosestInformation()
{
    const bool open = !closestHeader_->isOpen();
    closestHeader_->setOpen(open);
    closestContent_->setVisible(open);
    contentChanged();
}

} // namespace quillmere
