#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

namespace quillmere {

// How sure a knowledge-base answer is, as a small upper-case pill.
class QMConfidencePill : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { confident, neutral };

    QMConfidencePill(const QString& label, Tone tone, QWidget* parent = nullptr);

    QString label() const { return label_; }
    Tone tone() const { return tone_; }
    static QMColor::Token textToken(Tone tone);
    static QMColor::Token fillToken(Tone tone);

    // One line when it has the room; narrower, its words wrap (for a placing layout that lets
    // it shrink, with height for width).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString shown_;
    Tone tone_;
};

} // namespace quillmere
