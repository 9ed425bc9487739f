/*
 * Builds a modal question from a list of choices and sends its answers through one guarded step.
 * The constructor appends one button per choice to buttons_, so an index into that list also fits
 * choices_, and the lookups by title and by button rest on this pairing. A click passes its index
 * to choose(), while reject() looks for a cancel choice and passes that one on. choose() closes
 * the dialog before it runs the action.
 */
#include "ui/design/QMConfirmDialog.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
namespace quillmere {

QMConfirmDialog::QMConfirmDialog(const QString& title, const QString& message,
                                 QList<Choice> choices, QWidget* parent)
    : QDialog(parent), choices_(std::move(choices))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setModal(true);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(8);
    // Wide enough for every button, also where the screen is small.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    heading_ = new QMText(title);
    heading_->setObjectName(QStringLiteral("confirm.title"));
    heading_->setFont(QMFont::system(13, QFont::Bold));
    heading_->setWordWrap(true);
    column->addWidget(heading_);
    auto* body = new QMText(message);
    body->setObjectName(QStringLiteral("confirm.message"));
    body->setFont(QMFont::system(11));
    body->setColorToken(QMColor::Token::textSecondary);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addSpacing(8);

    box_ = new QDialogButtonBox(Qt::Horizontal, this);
    box_->setObjectName(QStringLiteral("confirm.buttons"));
    for (int i = 0; i < choices_.size(); ++i) {
        QString text = choices_[i].title;
        // A push button reads a single "&" as a shortcut marker, so "Save & Close" becomes "Save
        // && Close" and shows as typed. choices_ keeps the undoubled title.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        const Role role = choices_[i].role;
        auto* button = new QMButton(role == Role::destructive     ? QMButtonKind::destructive
                                    : role == Role::defaultAction ? QMButtonKind::primary
                                                                  : QMButtonKind::outline,
                                    text, this);
        // With autoDefault on, a button that gets the focus becomes the default, and Return would
        // press it instead of the defaultAction choice.
        button->setAutoDefault(false);
        if (role == Role::defaultAction)
            button->setDefault(true);
        connect(button, &QPushButton::clicked, this, [this, i] { choose(i); });
        box_->addButton(button, role == Role::cancel          ? QDialogButtonBox::RejectRole
                                : role == Role::destructive   ? QDialogButtonBox::DestructiveRole
                                : role == Role::defaultAction ? QDialogButtonBox::AcceptRole
                                                              : QDialogButtonBox::ActionRole);
        buttons_.append(button);
    }
    column->addWidget(box_);
    setMinimumWidth(260);
}

QList<QPushButton*> QMConfirmDialog::buttons() const
{
    // The box's layout holds them in the order it shows them.
    QList<QPushButton*> shown;
    QLayout* row = box_->layout();
    for (int i = 0; row && i < row->count(); ++i) {
        // Spacers in the row have no widget, so the cast gives null and they are skipped.
        if (auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget());
            button && buttons_.contains(button))
            shown.append(button);
    }
    return shown;
}

QMConfirmDialog::Role QMConfirmDialog::role(const QPushButton* button) const
{
    // A button that is not one of this dialog's gives -1 and counts as normal.
    const qsizetype index = buttons_.indexOf(button);
    return index < 0 ? Role::normal : choices_[index].role;
}

QPushButton* QMConfirmDialog::button(const QString& title) const
{
    // Compares with the caller's title, not the label with doubled "&"; of two equal titles the
    // earlier choice wins.
    for (int i = 0; i < choices_.size(); ++i) {
        if (choices_[i].title == title)
            return buttons_[i];
    }
    return nullptr;
}

QString QMConfirmDialog::title() const
{
    return heading_->text();
}

void QMConfirmDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
    heading_->setText(title);
}

void QMConfirmDialog::choose(int index)
{
    if (chosen_)
        return;
    chosen_ = true;
    // Copied, because closing emits signals whose handlers may destroy the dialog and choices_
    // with it; no member is touched after the close. The cancel branch names QDialog::reject()
    // since the override would come back here, find chosen_ set and leave the dialog open.
    const Choice choice = choices_[index];
    // Closed first, so an action that closes the window behind the dialog finds it gone.
    if (choice.role == Role::cancel)
        QDialog::reject();
    else
        accept();
    if (choice.action)
        choice.action();
}

void QMConfirmDialog::reject()
{
    // Escape and the window's close act as the cancel button.
    for (int i = 0; i < choices_.size(); ++i) {
        if (choices_[i].role == Role::cancel)
            return choose(i);
    }
    // Without a cancel choice the dialog closes as rejected and no action runs.
    QDialog::reject();
}

} // namespace quillmere
