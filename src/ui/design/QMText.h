#pragma once

#include "ui/design/QMColor.h"

#include <QTextLayout>
#include <QWidget>

namespace quillmere {

// Text shown verbatim (no markup, no mnemonics) in a colour token, on one line or wrapped with
// optional extra space between lines. Follows the appearance live.
class QMText : public QWidget
{
    Q_OBJECT
public:
    explicit QMText(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QMColor::Token colorToken() const { return token_; }
    void setColorToken(QMColor::Token token);
    void setWordWrap(bool wrap);
    bool wordWrap() const { return wrap_; }
    // Where lines sit across the width. Unless set, lines follow the horizontal alignment the
    // layout places the text with, else they are leading.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const;
    // Extra space between wrapped lines, in device-independent pixels.
    void setLineSpacing(qreal spacing);
    qreal lineSpacing() const { return lineSpacing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the text out at `width` (unbounded when negative) and returns its height.
    qreal lay(QTextLayout& layout, qreal width) const;
    qreal naturalWidth() const;
    // The alignment the parent's layout places this text with, or none.
    Qt::Alignment placement() const;
    // The width the layout gives the text when it offers `width`: an aligned item takes no more
    // than its preferred width, and no item more than the maximum width.
    int placedWidth(int width) const;
    void textChanged();

    QString text_;
    QMColor::Token token_ = QMColor::Token::text;
    bool wrap_ = false;
    qreal lineSpacing_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool alignmentSet_ = false;
};

} // namespace quillmere
