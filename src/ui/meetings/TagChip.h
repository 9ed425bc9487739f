#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

namespace quillmere {

// A small rounded label on a filled background: an action item's owner or due text, or a
// state pill ("Needs review"). Shows its text verbatim on one line.
class TagChip : public QWidget
{
    Q_OBJECT
public:
    TagChip(const QString& text, const QFont& font, QMColor::Token textColor,
            QMColor::Token fillColor, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QMColor::Token textColor_;
    QMColor::Token fillColor_;
};

} // namespace quillmere
