#pragma once

#include "ui/design/QMColor.h"

#include <QAbstractButton>

namespace quillmere {

// The header of a foldable section: a chevron (right while folded, down while open) followed by
// the caller's label and empty space, the whole row clickable. The caller keeps the open state
// and sets it; the symbol shown is also the "qmSymbol" property.
class QMDisclosureButton : public QAbstractButton
{
    Q_OBJECT
public:
    QMDisclosureButton(QWidget* label, qreal chevronSize, QMColor::Token color,
                       QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return open_; }
    // What assistive technology reads in each state ("Hide notes" / "Show notes").
    void setAccessibleNames(const QString& whenOpen, const QString& whenClosed);
    QString symbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restate();

    QWidget* label_;
    qreal chevronSize_;
    QMColor::Token color_;
    bool open_ = false;
    QString openName_;
    QString closedName_;
};

} // namespace quillmere
