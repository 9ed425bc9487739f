#pragma once

#include <QWidget>

namespace quillmere {

class QMText;

// A warning that a result is of lower quality: a triangle and the text, wrapping under itself
// while the triangle stays at the top.
class QMDegradedNotice : public QWidget
{
    Q_OBJECT
public:
    explicit QMDegradedNotice(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMText* text_;
};

} // namespace quillmere
