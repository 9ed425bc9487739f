#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

class QTextLayout;

namespace quillmere {

// Wrapped text shown verbatim in a colour token, cut after a number of lines with "…" at the
// end of the last one shown.
class MaxLinesLabel : public QWidget
{
    Q_OBJECT
public:
    MaxLinesLabel(int maxLines, QMColor::Token color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The lines shown at the current width, the last one elided when the text is cut.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesAt(int width) const;

    QString text_;
    int maxLines_;
    QMColor::Token color_;
};

} // namespace quillmere
