#pragma once

#include <QCheckBox>

namespace quillmere {

// A check box drawn as a switch: a rounded track in the accent colour while on, a round knob,
// the words after it. Clicking the words flips it too.
class SwitchToggle : public QCheckBox
{
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    static constexpr int trackWidth = 32;
    static constexpr int trackHeight = 18;
    static constexpr int gap = 8;
};

} // namespace quillmere
