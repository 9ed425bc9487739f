#pragma once

#include <QWidget>

class QCheckBox;

namespace quillmere {

class QMText;

// A checkbox whose label wraps onto as many lines as it needs; clicking the label toggles the
// box, as a checkbox's own text would.
class WrappingCheckBox : public QWidget
{
    Q_OBJECT
public:
    WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }
    QMText* label() const { return label_; }

private:
    QCheckBox* box_;
    QMText* label_;
};

} // namespace quillmere
