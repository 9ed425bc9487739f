#pragma once

#include <QWidget>

namespace quillmere {

class QMMeterBar;

// The microphone level inline: a green dot, "Hearing you" and a short bar.
class QMCompactMicMeter : public QWidget
{
    Q_OBJECT
public:
    explicit QMCompactMicMeter(float level = 0, QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const;

private:
    QMMeterBar* bar_;
};

} // namespace quillmere
