#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quillmere {

class QMText;

// One labelled fact of a deal-notes card or a deal sheet: the label in a box of fixed width, the
// value beside it on the first line's baseline, wrapping onto as many lines as it needs.
class SalesFieldRow : public QWidget
{
    Q_OBJECT
public:
    SalesFieldRow(const QString& label, int labelWidth, bool selectable, QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    void setValue(const QString& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignBaselines();

    QVBoxLayout* labelBoxLayout_;
    QMText* label_;
    QLabel* value_;
};

} // namespace quillmere
