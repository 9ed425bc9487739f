#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace quillmere {

// The level bar of the microphone meters: a muted capsule track and an accent capsule fill that
// glides to each new level in 80 ms, repainting only itself.
class QMMeterBar : public QWidget
{
    Q_OBJECT
public:
    // `fixedWidth` 0 means as wide as offered.
    QMMeterBar(int height, int fixedWidth, double minimumFill, QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const { return level_; }
    // The level the fill shows right now, part way through a glide.
    double shownLevel() const { return shown_; }
    double fillWidth() const;

    static constexpr int glideMs = 80;
    // Paints a bar into `rect`; the benchmark paints frames through this too.
    static void paint(QPainter& painter, const QRectF& rect, double level, double minimumFill,
                      const QColor& track, const QColor& fill);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
    int fixedWidth_;
    double minimumFill_;
    float level_ = 0;
    double shown_ = 0;
    QVariantAnimation* glide_;
};

} // namespace quillmere
