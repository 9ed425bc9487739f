#include "ui/accounts/ContactEditSheet.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/EditSheetsLogic.h"
#include "ui/accounts/SheetLayout.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillmere {

namespace EL = EditSheetsLogic;

ContactEditSheet::ContactEditSheet(AppModel& model, ContactEditTarget target, QWidget* parent)
    : QDialog(parent), model_(model), target_(std::move(target))
{
    setObjectName(QStringLiteral("contactEditSheet"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);
    const EL::SheetTexts texts = EL::contactSheetTexts(target_);
    setWindowTitle(texts.title);

    auto* column = fixedWidthColumn(this, 400);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s12);
    auto* title = new QMText(texts.title, this);
    title->setFont(QMFont::font(QMFont::Token::section));
    column->addWidget(title);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("contactEditSheet.name"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    column->addWidget(name_);
    email_ = new QLineEdit(this);
    email_->setObjectName(QStringLiteral("contactEditSheet.email"));
    email_->setPlaceholderText(QStringLiteral("Email (optional)"));
    column->addWidget(email_);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(QMSpacing::s8);
    auto* pickerLabel = new QMText(QStringLiteral("Company"), this);
    pickerLabel->setFont(QMFont::font(QMFont::Token::body));
    pickerRow->addWidget(pickerLabel);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("contactEditSheet.company"));
    picker_->setAccessibleName(QStringLiteral("Company"));
    // Long company names are elided rather than widening the sheet.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(12);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);

    // Hidden rather than rebuilt, so its text survives a trip of the picker elsewhere and back.
    newCompany_ = new QLineEdit(this);
    newCompany_->setObjectName(QStringLiteral("contactEditSheet.newCompany"));
    newCompany_->setPlaceholderText(QStringLiteral("New company name"));
    newCompany_->setVisible(false);
    column->addWidget(newCompany_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QMButton(QMButtonKind::outline, QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("contactEditSheet.cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    confirm_ = new QMButton(QMButtonKind::primary, texts.confirm, this);
    confirm_->setObjectName(QStringLiteral("contactEditSheet.confirm"));
    confirm_->setDefault(true);
    connect(confirm_, &QPushButton::clicked, this, &ContactEditSheet::save);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);

    switch (target_.kind) {
    case ContactEditTarget::Kind::newContact:
        break;
    case ContactEditTarget::Kind::newInAccount:
        accountID_ = target_.accountID;
        break;
    case ContactEditTarget::Kind::existing:
        name_->setText(target_.contact.name);
        email_->setText(target_.contact.email.value_or(QString()));
        accountID_ = target_.contact.accountID;
        break;
    }
    fillPicker();
    connect(picker_, &QComboBox::activated, this, &ContactEditSheet::pickerChosen);
    connect(name_, &QLineEdit::textChanged, this, &ContactEditSheet::follow);
    connect(newCompany_, &QLineEdit::textChanged, this, &ContactEditSheet::follow);
    // The picker lists the directory as it is now, also when it changes behind the sheet.
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this,
            &ContactEditSheet::fillPicker);
    follow();
}

void ContactEditSheet::fillPicker()
{
    const QSignalBlocker quiet(picker_);
    picker_->clear();
    for (const EL::PickerEntry& entry :
         EL::companyPickerEntries(model_.accountStore().accounts())) {
        if (entry.kind == EL::PickerEntry::Kind::divider) {
            picker_->insertSeparator(picker_->count());
            continue;
        }
        picker_->addItem(entry.text, entry.value ? QVariant::fromValue(*entry.value) : QVariant());
    }
    // A company that no longer exists shows as no entry and is saved unchanged.
    int index = -1;
    for (int i = 0; i < picker_->count(); ++i) {
        const QVariant item = picker_->itemData(i);
        const bool separator = picker_->itemData(i, Qt::AccessibleDescriptionRole).toString() ==
                               QLatin1String("separator");
        if (separator)
            continue;
        if (item.isValid() ? accountID_ == item.value<QUuid>() : !accountID_) {
            index = i;
            break;
        }
    }
    picker_->setCurrentIndex(index);
}

void ContactEditSheet::pickerChosen(int index)
{
    const QVariant item = picker_->itemData(index);
    accountID_ = item.isValid() ? std::optional<QUuid>(item.value<QUuid>()) : std::nullopt;
    follow();
}

void ContactEditSheet::follow()
{
    newCompany_->setVisible(accountID_ == EL::newCompanyTag());
    confirm_->setEnabled(EL::contactCanSave(name_->text(), accountID_, newCompany_->text()));
}

void ContactEditSheet::save()
{
    const std::optional<EL::ContactSavePlan> plan = EL::planContactSave(
        target_, name_->text(), email_->text(), accountID_, newCompany_->text());
    if (!plan)
        return;
    AccountStore& store = model_.accountStore();
    std::optional<QUuid> company = plan->companyID;
    if (plan->createCompany)
        company = store.createAccount(*plan->createCompany).id;
    if (plan->updateID)
        store.updateContact(*plan->updateID, plan->name, plan->email, company);
    else
        store.createContact(plan->name, plan->email, company);
    accept();
}

} // namespace quillmere
