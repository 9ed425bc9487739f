#pragma once

#include "records/TranscriptTurn.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

namespace quillmere {

class QMPlainButton;

// The turns of a transcript, painted: the speaker over the words, and pauses and microphone
// switches as dividers with their text. Only the pencils that name the other side's speakers
// are widgets, keyed by turn. Heights are worked out once per width and text, so a change of
// speakers costs no new text layout.
class TranscriptLines : public QWidget
{
    Q_OBJECT
public:
    explicit TranscriptLines(QWidget* parent = nullptr);

    void setTurns(const QList<TranscriptTurn>& turns);
    const QList<TranscriptTurn>& turns() const { return turns_; }
    // Where a turn is drawn, in this widget.
    QRect lineRect(const QUuid& turnID) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    // `pencil`: the pressed pencil, in global coordinates.
    void renameRequested(const QString& speaker, const QRect& pencil);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Top of each line (and the total height at the end) for `width`.
    const QList<qreal>& layoutFor(int width) const;
    qreal textHeight(const TranscriptTurn& turn, int width) const;
    void placePencils();

    QList<TranscriptTurn> turns_;
    QHash<QUuid, QMPlainButton*> pencils_;
    QFont speakerFont_;
    QFont textFont_;
    QFont markerFont_;
    mutable int layoutWidth_ = -1;
    mutable QList<qreal> tops_;
    // Per width: each turn's text and its height.
    mutable QHash<int, QHash<QUuid, QPair<QString, qreal>>> heights_;
};

} // namespace quillmere
