/*
 * Shows the microphone's share of the talk as a two-colour strip, with an optional target band
 * over it and a caption below. setValues() is the one way in: it stores the fraction and target,
 * rewrites the caption and the accessible value, and repaints the strip. The strip holds no values
 * of its own and reads the owner's fields each time it paints.
 */
#include "ui/design/QMTalkRatioBar.h"

#include "ui/design/LiveViewsLogic.h"
#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

// Being nested, the strip may read the owner's private micFraction_ and target_.
class QMTalkRatioBar::Strip : public QWidget
{
public:
    // The owner is only remembered here, not passed as the parent; adding the strip to the owner's
    // layout makes it a child.
    explicit Strip(QMTalkRatioBar* owner) : owner_(owner)
    {
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, barHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        using T = QMColor::Token;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar = rect();
        const qreal w = bar.width();
        QPainterPath capsule;
        capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        // The clip gives the plain rectangles below, the target band included, the capsule's round
        // ends.
        p.setClipPath(capsule);
        // Clamped for drawing only; the caption and the accessible value get the fraction as
        // given. On a strip 200 wide, 0.25 fills 50 in the accent colour and leaves 150 neutral.
        const qreal mic = std::clamp(owner_->micFraction_, 0.0, 1.0) * w;
        p.fillRect(QRectF(0, 0, mic, bar.height()), QMTheme::color(this, T::accent));
        p.fillRect(QRectF(mic, 0, w - mic, bar.height()), QMTheme::color(this, T::neutralFill));
        if (owner_->target_) {
            const auto [x, width] = LiveViewsLogic::talkRatioBand(w, *owner_->target_);
            const QRectF band(x, 0, width, bar.height());
            QColor wash = QMTheme::color(this, T::text);
            wash.setAlphaF(0.12f);
            p.fillRect(band, wash);
            // Stroked inside the band's edges.
            p.setPen(QPen(QMTheme::color(this, T::text), 1.5));
            p.setBrush(Qt::NoBrush);
            // An inset of 0.75, half the pen's width, keeps the whole stroke within the band.
            p.drawRect(band.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }

private:
    QMTalkRatioBar* owner_;
};

QMTalkRatioBar::QMTalkRatioBar(double micFraction, const std::optional<Target>& target,
                               QWidget* parent)
    : QWidget(parent), strip_(new Strip(this)), caption_(new QMText)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(strip_);
    caption_->setFont(QMFont::font(QMFont::Token::mono));
    caption_->setColorToken(QMColor::Token::textMuted);
    column->addWidget(caption_, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QMAccessibility::makeElement(this, QAccessible::Indicator, tr("Talk ratio"), true);
    // With strip_ as the context object, the connection ends when the strip is destroyed.
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, strip_,
            [this] { strip_->update(); });
    // Comes last because setValues() writes to the caption and the accessible element set up
    // above.
    setValues(micFraction, target);
}

void QMTalkRatioBar::setValues(double micFraction, const std::optional<Target>& target)
{
    micFraction_ = micFraction;
    target_ = target;
    caption_->setText(LiveViewsLogic::talkRatioCaption(micFraction, target));
    QMAccessibility::setValue(this, LiveViewsLogic::talkRatioValue(micFraction));
    strip_->update();
}

QString QMTalkRatioBar::caption() const
{
    return caption_->text();
}

} // namespace quillmere
