#pragma once

#include <QWidget>

namespace quillmere {

class QMCompactMicMeter;
class QMLiveMicMeter;
class QMText;

// Whether the microphone delivers sound: the large meter until the microphone has been heard,
// then the compact one, and the warning while it sends silence.
class LiveMicStatus : public QWidget
{
    Q_OBJECT
public:
    explicit LiveMicStatus(QWidget* parent = nullptr);

    void setLevel(float level);
    void setConfirmed(bool confirmed);
    void setSendingSilence(bool silence);

private:
    QMLiveMicMeter* liveMeter_;
    QMCompactMicMeter* compactMeter_;
    QMText* warning_;
    bool confirmed_ = false;
};

} // namespace quillmere
