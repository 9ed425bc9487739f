#pragma once

#include <QAbstractButton>

namespace quillmere {

// A capsule that narrows a list: accent-filled while selected. Pressing it selects; it is not a
// toggle, so pressing the selected chip again keeps it selected.
class FilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FilterChip(const QString& label, QWidget* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;

    QString label_;
    bool selected_ = false;
};

} // namespace quillmere
