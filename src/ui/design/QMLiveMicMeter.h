#pragma once

#include <QWidget>

namespace quillmere {

class QMMeterBar;

// The microphone level as a section label over a full-width bar.
class QMLiveMicMeter : public QWidget
{
    Q_OBJECT
public:
    explicit QMLiveMicMeter(float level = 0, QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const;

private:
    QMMeterBar* bar_;
};

} // namespace quillmere
