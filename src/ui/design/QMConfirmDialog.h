#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QDialogButtonBox;
class QPushButton;

namespace quillmere {

class QMText;

// A window-modal confirmation whose buttons stand in the desktop's order for their roles (a
// button box's), so that every confirmation reads the same way. Choices of one role keep the
// order the caller gives. The default button answers Return, the cancel button Escape and the
// window's own close; each button runs its action and then closes the dialog.
class QMConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Role { normal, defaultAction, destructive, cancel };
    struct Choice
    {
        QString title;
        Role role = Role::normal;
        std::function<void()> action;
    };

    QMConfirmDialog(const QString& title, const QString& message, QList<Choice> choices,
                    QWidget* parent);

    QPushButton* button(const QString& title) const;
    // The question can follow what it asks about while the dialog is open.
    QString title() const;
    void setTitle(const QString& title);
    // In the order they are shown, left to right.
    QList<QPushButton*> buttons() const;
    Role role(const QPushButton* button) const;

protected:
    void reject() override;

private:
    void choose(int index);

    QMText* heading_;
    QDialogButtonBox* box_;
    QList<Choice> choices_;
    QList<QPushButton*> buttons_;
    bool chosen_ = false;
};

} // namespace quillmere
