#pragma once

#include "ui/design/MeetingBadge.h"

#include <QWidget>

namespace quillmere {

// A meeting's status as a small filled badge with an optional dot or cross before its words.
class QMBadge : public QWidget
{
    Q_OBJECT
public:
    explicit QMBadge(MeetingBadge kind, QWidget* parent = nullptr);

    MeetingBadge kind() const { return kind_; }
    void setKind(MeetingBadge kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal markWidth() const;

    MeetingBadge kind_;
};

} // namespace quillmere
