#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmere {

// The ring that marks the control keyboard input goes to: a band in the accent colour just
// outside the control, drawn over whatever holds it. It follows the focus wherever it did not
// come from a click (a click shows where it went by itself), also into controls that paint
// themselves.
class QMFocusRing : public QWidget
{
    Q_OBJECT
public:
    // Follows the focus from now on. Once, after the QApplication exists.
    static void install();
    // The control the ring marks now, or none.
    static QWidget* target();

    // How far the ring reaches out of the control, and its stroke.
    static constexpr int reach = 3;
    static constexpr int stroke = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMFocusRing();
    friend class QMFocusRingTracker;
};

} // namespace quillmere
