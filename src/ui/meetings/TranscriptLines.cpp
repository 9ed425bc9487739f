#include "ui/meetings/TranscriptLines.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/TranscriptLogic.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace T = TranscriptLogic;

namespace {

constexpr qreal lineSpacing = 4;
constexpr qreal markerPad = 6;
constexpr qreal markerGap = 8;
constexpr qreal turnPad = 3;
constexpr qreal speakerGap = 2;
constexpr qreal pencilGap = 3;
constexpr qreal pencilSize = 9;

} // namespace

TranscriptLines::TranscriptLines(QWidget* parent)
    : QWidget(parent), speakerFont_(QMFont::system(11.5, QFont::Medium)),
      textFont_(QMFont::system(12.5)), markerFont_(QMFont::monospaced(9.5, QFont::Medium))
{
    setObjectName(QStringLiteral("transcript.lines"));
    markerFont_.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void TranscriptLines::setTurns(const QList<TranscriptTurn>& turns)
{
    turns_ = turns;
    layoutWidth_ = -1; // the speakers' lines may have changed; the texts' heights are kept

    // A pencil for each turn of the other side, kept across renames.
    QSet<QUuid> wanted;
    for (const TranscriptTurn& turn : turns_) {
        if (T::isMarker(turn) || !T::hasRenamePencil(turn.speaker))
            continue;
        wanted.insert(turn.id);
        QMPlainButton* pencil = pencils_.value(turn.id);
        if (!pencil) {
            pencil = new QMPlainButton(QStringLiteral("pencil"), pencilSize, QString(), 9,
                                       QMColor::Token::textMuted, this);
            pencil->setObjectName(QStringLiteral("turn.pencil/") +
                                  turn.id.toString(QUuid::WithoutBraces));
            pencils_.insert(turn.id, pencil);
            const QUuid id = turn.id;
            connect(pencil, &QMPlainButton::clicked, this, [this, id, pencil] {
                const QRect at(pencil->mapToGlobal(QPoint()), pencil->size());
                for (const TranscriptTurn& t : std::as_const(turns_)) {
                    if (t.id == id)
                        Q_EMIT renameRequested(t.speaker, at);
                }
            });
            pencil->show();
        }
        pencil->setAccessibleName(T::pencilName(turn.speaker));
    }
    for (auto it = pencils_.begin(); it != pencils_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = pencils_.erase(it);
    }
    updateGeometry();
    placePencils();
    update();
}

qreal TranscriptLines::textHeight(const TranscriptTurn& turn, int width) const
{
    QHash<QUuid, QPair<QString, qreal>>& heights = heights_[width];
    auto it = heights.find(turn.id);
    if (it != heights.end() && it->first == turn.text)
        return it->second;
    const QFontMetricsF fm(textFont_);
    const qreal height =
        fm.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap, turn.text)
            .height();
    heights.insert(turn.id, {turn.text, height});
    return height;
}

const QList<qreal>& TranscriptLines::layoutFor(int width) const
{
    if (width == layoutWidth_)
        return tops_;
    // Layouts ask for a few widths in turn: each keeps its measured texts, so neither a change
    // of speakers nor going back to a width measures a text again.
    if (!heights_.contains(width) && heights_.size() >= 4)
        heights_.clear();
    layoutWidth_ = width;
    tops_.clear();
    tops_.reserve(turns_.size() + 1);
    const qreal speakerHeight = std::max(QFontMetricsF(speakerFont_).height(), pencilSize);
    const qreal markerHeight = QFontMetricsF(markerFont_).height();
    qreal y = 0;
    for (qsizetype i = 0; i < turns_.size(); ++i) {
        if (i > 0)
            y += lineSpacing;
        tops_.append(y);
        const TranscriptTurn& turn = turns_[i];
        if (T::isMarker(turn))
            y += markerPad + markerHeight + markerPad;
        else
            y += turnPad + speakerHeight + speakerGap + textHeight(turn, width) + turnPad;
    }
    tops_.append(y);
    return tops_;
}

int TranscriptLines::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).constLast()));
}

QSize TranscriptLines::sizeHint() const
{
    // Layouts size the lines by heightForWidth(); measuring every text again at some other
    // width just for a hint would double the cost of unfolding a long transcript.
    if (layoutWidth_ > 0)
        return {layoutWidth_, int(std::ceil(tops_.constLast()))};
    return {480, int(turns_.size()) * 40};
}

QRect TranscriptLines::lineRect(const QUuid& turnID) const
{
    const QList<qreal>& tops = layoutFor(width());
    for (qsizetype i = 0; i < turns_.size(); ++i) {
        if (turns_[i].id == turnID)
            return QRectF(0, tops[i], width(), tops[i + 1] - tops[i]).toAlignedRect();
    }
    return {};
}

void TranscriptLines::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePencils();
}

void TranscriptLines::placePencils()
{
    if (pencils_.isEmpty())
        return;
    const QList<qreal>& tops = layoutFor(width());
    const QFontMetricsF fm(speakerFont_);
    const qreal speakerHeight = std::max(fm.height(), pencilSize);
    for (qsizetype i = 0; i < turns_.size(); ++i) {
        QMPlainButton* pencil = pencils_.value(turns_[i].id);
        if (!pencil)
            continue;
        const qreal x = fm.horizontalAdvance(turns_[i].speaker) + pencilGap;
        const QSize size = pencil->sizeHint();
        const qreal y = tops[i] + turnPad + (speakerHeight - size.height()) / 2.0;
        pencil->setGeometry(int(std::round(x)), int(std::round(y)), size.width(), size.height());
    }
}

void TranscriptLines::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<qreal>& tops = layoutFor(width());
    const QRect area = event->rect();
    // Only the lines in the area to paint.
    const auto first = std::upper_bound(tops.begin(), tops.end() - 1, qreal(area.top()));
    qsizetype i = std::max<qsizetype>(0, (first - tops.begin()) - 1);
    const QColor muted = QMTheme::color(this, QMColor::Token::textMuted);
    const QColor secondary = QMTheme::color(this, QMColor::Token::textSecondary);
    const QColor text = QMTheme::color(this, QMColor::Token::text);
    const QColor border = QMTheme::color(this, QMColor::Token::border);
    const QFontMetricsF speakerMetrics(speakerFont_);
    const qreal speakerHeight = std::max(speakerMetrics.height(), pencilSize);
    const QFontMetricsF markerMetrics(markerFont_);
    for (; i < turns_.size() && tops[i] <= area.bottom(); ++i) {
        const TranscriptTurn& turn = turns_[i];
        const qreal top = tops[i];
        if (T::isMarker(turn)) {
            // The text at its own width, the hairlines sharing what is left.
            const QString words = T::markerText(turn.text);
            const qreal wordsWidth = markerMetrics.horizontalAdvance(words);
            const qreal line = std::max<qreal>(0, (width() - wordsWidth - 2 * markerGap) / 2.0);
            const qreal mid = top + markerPad + markerMetrics.height() / 2.0;
            p.fillRect(QRectF(0, std::floor(mid), line, 1), border);
            p.fillRect(QRectF(line + markerGap + wordsWidth + markerGap, std::floor(mid), line, 1),
                       border);
            p.setFont(markerFont_);
            p.setPen(muted);
            p.drawText(QPointF(line + markerGap, top + markerPad + markerMetrics.ascent()), words);
            continue;
        }
        p.setFont(speakerFont_);
        p.setPen(secondary);
        p.drawText(QRectF(0, top + turnPad, width(), speakerHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, turn.speaker);
        p.setFont(textFont_);
        p.setPen(text);
        const qreal textTop = top + turnPad + speakerHeight + speakerGap;
        p.drawText(QRectF(0, textTop, width(), tops[i + 1] - textTop), Qt::TextWordWrap, turn.text);
    }
}

} // namespace quillmere
