#pragma once

#include <QWidget>

namespace quillmere {

class QMSpinner;

// An answer check in progress: a small spinner and "CHECKING…" in a capsule.
class QMCheckingPill : public QWidget
{
    Q_OBJECT
public:
    explicit QMCheckingPill(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMSpinner* spinner_;
};

} // namespace quillmere
