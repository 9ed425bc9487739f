#pragma once

#include <QWidget>

class QPushButton;

namespace quillmere {

class QMButton;

// A button drawn filled while its answer is the chosen one and outlined otherwise. The look is
// fixed per button, so a change of look puts a new button in place under the same name.
class AnswerButton : public QWidget
{
    Q_OBJECT
public:
    AnswerButton(const QString& text, const QString& objectName, QWidget* parent = nullptr);

    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    QPushButton* button() const;

Q_SIGNALS:
    void clicked();

private:
    void build();

    QString text_;
    QString name_;
    bool chosen_ = false;
    QMButton* button_ = nullptr;
};

} // namespace quillmere
