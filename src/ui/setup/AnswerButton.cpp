#include "ui/setup/AnswerButton.h"

#include "ui/design/QMButton.h"

#include <QHBoxLayout>

namespace quillmere {

AnswerButton::AnswerButton(const QString& text, const QString& objectName, QWidget* parent)
    : QWidget(parent), text_(text), name_(objectName)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

QPushButton* AnswerButton::button() const
{
    return button_;
}

void AnswerButton::setChosen(bool chosen)
{
    if (chosen == chosen_)
        return;
    chosen_ = chosen;
    build();
}

void AnswerButton::build()
{
    const bool hadFocus = button_ && button_->hasFocus();
    if (button_) {
        // The old button may be the one whose click led here.
        button_->hide();
        button_->setObjectName(QString());
        button_->disconnect(this);
        button_->deleteLater();
    }
    button_ = new QMButton(chosen_ ? QMButtonKind::primary : QMButtonKind::outline, text_, this);
    button_->setObjectName(name_);
    layout()->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &AnswerButton::clicked);
    if (hadFocus)
        button_->setFocus();
}

} // namespace quillmere
