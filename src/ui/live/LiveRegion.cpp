#include "ui/live/LiveRegion.h"

#include "app/AppModel.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LiveConversationView.h"
#include "ui/live/LivePanelLogic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace quillmere {

using namespace LivePanelLogic;

namespace {
constexpr int handleGap = 5;
constexpr int capsuleWidth = 32;
constexpr int capsuleHeight = 3;
constexpr int handleHeight = handleGap + capsuleHeight + handleGap;
constexpr int notesSpacing = 6;
constexpr int foldedSpacing = 8;
constexpr int foldMilliseconds = 150;
constexpr double pausedOpacity = 0.4;

// Dims the questions while paused as that opacity would: the panel's background laid over them
// at the rest. An opacity effect on the section drew its scrolled cards twice, offset.
class Dimming : public QWidget
{
public:
    explicit Dimming(QWidget* section) : QWidget(section)
    {
        setObjectName(QStringLiteral("livePanel.askDimming"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(section->rect());
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor veil = palette().color(QPalette::Window);
        veil.setAlphaF(1 - pausedOpacity);
        QPainter(this).fillRect(rect(), veil);
    }
};
} // namespace

// The strip between the two sections: a small capsule, the whole strip draggable. The distance
// is measured on the screen from where the press began: the strip moves with the boundary, so
// its own coordinates would feed the movement back.
class LiveRegion::Handle : public QWidget
{
public:
    Handle(LiveRegion* region) : QWidget(region), region_(region)
    {
        setCursor(Qt::SizeVerCursor);
        setFixedHeight(handleHeight);
        connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QMTheme::color(this, QMColor::Token::borderStrong));
        const QRectF capsule((width() - capsuleWidth) / 2.0, handleGap, capsuleWidth,
                             capsuleHeight);
        p.drawRoundedRect(capsule, capsuleHeight / 2.0, capsuleHeight / 2.0);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        pressY_ = event->globalPosition().y();
        dragging_ = false;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressY_)
            return;
        const double dy = event->globalPosition().y() - *pressY_;
        // A drag begins once the pointer has moved a whole pixel.
        if (!dragging_ && std::abs(dy) < 1)
            return;
        dragging_ = true;
        region_->drag(dy);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !pressY_)
            return;
        pressY_.reset();
        if (dragging_)
            region_->endDrag();
        dragging_ = false;
    }

private:
    LiveRegion* region_;
    std::optional<double> pressY_;
    bool dragging_ = false;
};

LiveRegion::LiveRegion(AppModel& model, QWidget* conversation, QWidget* parent)
    : QWidget(parent), model_(model), askSection_(new QWidget(this)), conversation_(conversation),
      questionsLabel_(new QMLabel(QString::fromUtf8(Text::questions))), handle_(new Handle(this)),
      notesHeader_(new QMDisclosureButton(new QMLabel(QString::fromUtf8(Text::notes)), 9,
                                          QMColor::Token::textMuted, this)),
      editor_(new QPlainTextEdit), fold_(new QVariantAnimation(this)),
      askFraction_(initialAskFraction)
{
    setObjectName(QStringLiteral("livePanel.region"));
    askSection_->setObjectName(QStringLiteral("livePanel.askSection"));
    handle_->setObjectName(QStringLiteral("livePanel.dragHandle"));
    notesHeader_->setObjectName(QStringLiteral("livePanel.notesHeader"));
    editor_->setObjectName(QStringLiteral("livePanel.notesEditor"));

    auto* ask = new QVBoxLayout(askSection_);
    ask->setContentsMargins(0, 0, 0, 0);
    ask->setSpacing(6);
    ask->addWidget(questionsLabel_);
    ask->addWidget(conversation, 1);

    notesHeader_->setAccessibleNames(QString::fromUtf8(Text::hideNotes),
                                     QString::fromUtf8(Text::showNotes));
    notesHeader_->setOpen(true);
    connect(notesHeader_, &QAbstractButton::clicked, this, &LiveRegion::toggleNotes);

    // The editor draws no background of its own: the card gives the fill, outline and corners.
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(QMFont::system(12));
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor_->document()->setDocumentMargin(0);
    auto* card = new QMCard(editor_, 6, QMRadius::control, this);
    editorFrame_ = card;
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!updatingNotes_)
            model_.setLiveNotes(editor_->toPlainText());
    });
    connect(&model_, &AppModel::liveNotesChanged, this, &LiveRegion::refresh);

    fold_->setDuration(foldMilliseconds);
    fold_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fold_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        foldProgress_ = value.toDouble();
        layoutPieces();
    });
    connect(fold_, &QVariantAnimation::finished, this, [this] {
        foldProgress_ = notesCollapsed_ ? 1 : 0;
        layoutPieces();
    });
    refresh();
}

void LiveRegion::setPaused(bool paused)
{
    if (paused == (dimming_ != nullptr))
        return;
    if (paused) {
        dimming_ = new Dimming(askSection_);
    } else {
        delete dimming_;
        dimming_ = nullptr;
    }
    askSection_->setEnabled(!paused);
}

void LiveRegion::setHoldsCard(bool holds)
{
    if (holds == holdsCard_)
        return;
    holdsCard_ = holds;
    reportedFloor_ = questionsFloor();
    updateGeometry();
    layoutPieces();
}

int LiveRegion::questionsFloor(bool withCard, int width) const
{
    const int label = questionsLabel_->sizeHint().height() + askSection_->layout()->spacing();
    int content = 0;
    if (auto* view = qobject_cast<LiveConversationView*>(conversation_))
        content = view->neededHeight(width, withCard);
    else
        content = conversation_->minimumSizeHint().height();
    return std::max(int(minSectionHeight), label + content);
}

int LiveRegion::heightForCardAtOpeningFraction(int width) const
{
    return int(std::ceil(questionsFloor(true, width) / initialAskFraction));
}

QSize LiveRegion::minimumSizeHint() const
{
    // The notes keep the split's 60 below the questions' floor.
    return {0, std::max(150, questionsFloor() + int(minSectionHeight))};
}

void LiveRegion::refresh()
{
    if (editor_->toPlainText() == model_.liveNotes())
        return;
    // The model's text goes in without echoing back, keeping the cursor where it can.
    updatingNotes_ = true;
    const int position = editor_->textCursor().position();
    editor_->setPlainText(model_.liveNotes());
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(std::min(position, int(model_.liveNotes().size())));
    editor_->setTextCursor(cursor);
    updatingNotes_ = false;
}

bool LiveRegion::isFolding() const
{
    return fold_->state() == QAbstractAnimation::Running;
}

void LiveRegion::toggleNotes()
{
    notesCollapsed_ = !notesCollapsed_;
    notesHeader_->setOpen(!notesCollapsed_);
    fold_->stop();
    fold_->setStartValue(foldProgress_);
    fold_->setEndValue(notesCollapsed_ ? 1.0 : 0.0);
    fold_->start();
    layoutPieces();
}

void LiveRegion::drag(double dy)
{
    if (!dragStartFraction_)
        dragStartFraction_ = askFraction_;
    askFraction_ = dragFraction(*dragStartFraction_, dy, height(), questionsFloor());
    layoutPieces();
}

void LiveRegion::endDrag()
{
    dragStartFraction_.reset();
}

void LiveRegion::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cards grow taller as the width shrinks: the region's minimum follows.
    if (event->size().width() != event->oldSize().width()) {
        const int floor = questionsFloor();
        if (floor != reportedFloor_) {
            reportedFloor_ = floor;
            updateGeometry();
        }
    }
    layoutPieces();
}

void LiveRegion::layoutPieces()
{
    const int w = width();
    const int h = height();
    const int headerHeight = notesHeader_->sizeHint().height();

    // Open: the split's rule. Folded: the questions take all but the header.
    const int openAsk = int(std::lround(askSectionHeight(h, askFraction_, questionsFloor())));
    const int foldedAsk = std::max(0, h - headerHeight - foldedSpacing);
    const int askHeight = int(std::lround(openAsk + (foldedAsk - openAsk) * foldProgress_));
    askSection_->setGeometry(0, 0, w, askHeight);
    if (dimming_)
        dimming_->setGeometry(askSection_->rect());

    const bool fullyFolded = notesCollapsed_ && !isFolding();
    handle_->setVisible(!fullyFolded);
    editorFrame_->setVisible(!fullyFolded);

    if (fullyFolded) {
        notesHeader_->setGeometry(0, h - headerHeight, w, headerHeight);
        return;
    }
    const int gap = int(std::lround(handleHeight + (foldedSpacing - handleHeight) * foldProgress_));
    handle_->setGeometry(0, askHeight, w, handleHeight);
    const int headerTop = askHeight + gap;
    notesHeader_->setGeometry(0, headerTop, w, headerHeight);
    const int editorTop = headerTop + headerHeight + notesSpacing;
    editorFrame_->setGeometry(0, editorTop, w, std::max(0, h - editorTop));
}

} // namespace quillmere
