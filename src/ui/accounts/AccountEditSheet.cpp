#include "ui/accounts/AccountEditSheet.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/AccountsLogic.h"
#include "ui/accounts/EditSheetsLogic.h"
#include "ui/accounts/SheetLayout.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillmere {

AccountEditSheet::AccountEditSheet(AppModel& model, AccountEditTarget target, QWidget* parent)
    : QDialog(parent), model_(model), target_(std::move(target))
{
    setObjectName(QStringLiteral("accountEditSheet"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);
    const EditSheetsLogic::SheetTexts texts = EditSheetsLogic::accountSheetTexts(target_);
    setWindowTitle(texts.title);
    auto* column = fixedWidthColumn(this, 380);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s16);
    auto* title = new QMText(texts.title, this);
    title->setFont(QMFont::font(QMFont::Token::section));
    column->addWidget(title);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("accountEditSheet.name"));
    name_->setPlaceholderText(QStringLiteral("Company or account name"));
    // The sheet shows the name the account had when it was opened.
    if (target_.existing)
        name_->setText(target_.existing->name);
    column->addWidget(name_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QMButton(QMButtonKind::outline, QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("accountEditSheet.cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    confirm_ = new QMButton(QMButtonKind::primary, texts.confirm, this);
    confirm_->setObjectName(QStringLiteral("accountEditSheet.confirm"));
    // Return in the field presses it, and only while it is enabled.
    confirm_->setDefault(true);
    connect(confirm_, &QPushButton::clicked, this, &AccountEditSheet::save);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);

    const auto follow = [this] {
        confirm_->setEnabled(EditSheetsLogic::accountCanSave(name_->text()));
    };
    connect(name_, &QLineEdit::textChanged, this, follow);
    follow();
}

void AccountEditSheet::save()
{
    const QString name = AccountsLogic::trimSpacesTabs(name_->text());
    if (name.isEmpty())
        return;
    AccountStore& store = model_.accountStore();
    if (target_.existing)
        store.renameAccount(target_.existing->id, name);
    else
        store.createAccount(name);
    accept();
}

} // namespace quillmere
