#include "ui/setup/CallLanguagesWindow.h"

#include "records/CallLanguages.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/setup/CallLanguagesLogic.h"
#include "ui/setup/CallLanguagesNote.h"
#include "ui/setup/CallLanguagesPicker.h"
#include "ui/setup/DefaultAction.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

CallLanguagesWindow::CallLanguagesWindow(std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), onSaved_(std::move(onSaved))
{
    setObjectName(QStringLiteral("callLanguagesWindow"));
    setAutoFillBackground(true);
    setFixedWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    layout->setSpacing(QMSpacing::s16);

    auto* title = new QMText(tr("Call languages"), this);
    title->setObjectName(QStringLiteral("callLanguages.title"));
    title->setFont(QMFont::font(QMFont::Token::title));
    layout->addWidget(title);
    layout->addWidget(new CallLanguagesNote(this));

    const auto start = CallLanguagesLogic::initial();
    picker_ = new CallLanguagesPicker(start.primary, start.others, this);
    connect(picker_, &CallLanguagesPicker::selectionChanged, this, [this] {
        saved_ = false;
        refresh();
    });
    layout->addWidget(picker_);

    auto* row = new QHBoxLayout;
    savedLine_ = new QMText(QString::fromUtf8(CallLanguagesLogic::savedText), this);
    savedLine_->setObjectName(QStringLiteral("callLanguages.saved"));
    savedLine_->setFont(QMFont::font(QMFont::Token::caption));
    savedLine_->setColorToken(QMColor::Token::success);
    row->addWidget(savedLine_);
    row->addStretch();
    saveButton_ = new QMButton(QMButtonKind::primary, tr("Save"), this);
    saveButton_->setObjectName(QStringLiteral("callLanguages.save"));
    connect(saveButton_, &QPushButton::clicked, this, &CallLanguagesWindow::save);
    row->addWidget(saveButton_);
    layout->addLayout(row);

    DefaultAction::install(this, [this] { return saveButton_; });
    refresh();
}

QSize CallLanguagesWindow::sizeHint() const
{
    return {width(), layout()->heightForWidth(width())};
}

void CallLanguagesWindow::save()
{
    CallLanguages::setSelected(CallLanguagesLogic::ordered(picker_->primary(), picker_->others()));
    saved_ = true;
    refresh();
    if (onSaved_)
        onSaved_();
}

void CallLanguagesWindow::refresh()
{
    // Hidden but keeping its place, so the Save button does not move.
    QSizePolicy policy = savedLine_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    savedLine_->setSizePolicy(policy);
    savedLine_->setVisible(saved_);
}

} // namespace quillmere
