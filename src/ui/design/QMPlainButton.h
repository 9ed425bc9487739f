#pragma once

#include "ui/design/QMColor.h"

#include <QAbstractButton>

namespace quillmere {

// A button without chrome: an optional symbol and its words in one colour token, as links and
// quiet controls look (the meeting screens, the notice band). Extra words after the first (a
// person beside a company) may come in their own run. Dimmed while pressed.
class QMPlainButton : public QAbstractButton
{
    Q_OBJECT
public:
    QMPlainButton(const QString& symbol, qreal symbolSize, const QString& text, qreal textSize,
                  QMColor::Token color, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(QMColor::Token color);
    QMColor::Token color() const { return color_; }
    QString symbol() const { return symbol_; }
    void setWords(const QString& text, const QString& extra = {});
    QString extra() const { return extra_; }
    // Gap between the symbol and the words, and between the two runs of words.
    void setSpacing(int spacing);
    // Room on every side of the symbol and words.
    void setPadding(int padding);
    void setUnderline(bool underline);
    // Inert: shown as the button looks but takes no click (a chip that is not a link).
    void setInteractive(bool interactive);
    bool isInteractive() const { return interactive_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString symbol_;
    qreal symbolSize_;
    QString extra_;
    QMColor::Token color_;
    int spacing_ = 4;
    int padding_ = 0;
    bool interactive_ = true;
};

} // namespace quillmere
