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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString shown_;
    Tone tone_;
};

} // namespace quillmere
