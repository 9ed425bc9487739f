#include "ui/live/CallTagSheet.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

std::optional<QUuid> chosenID(const QComboBox* menu)
{
    const QVariant value = menu->currentData();
    if (!value.isValid())
        return std::nullopt;
    return value.toUuid();
}

void select(QComboBox* menu, const std::optional<QUuid>& id)
{
    const int index = id ? menu->findData(*id) : 0;
    menu->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

CallTagSheet::CallTagSheet(AppModel& model, std::optional<QUuid> sessionID, QWidget* parent)
    : QDialog(parent), model_(model), sessionID_(sessionID), accounts_(new QComboBox(this)),
      contacts_(new QComboBox(this))
{
    setObjectName(QStringLiteral("livePanel.tagSheet"));
    setWindowTitle(QStringLiteral("Tag this call"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);
    accounts_->setObjectName(QStringLiteral("tagSheet.account"));
    contacts_->setObjectName(QStringLiteral("tagSheet.contact"));

    const AccountStore& store = model_.accountStore();
    accounts_->addItem(QStringLiteral("None"));
    for (const Account& account : store.accounts())
        accounts_->addItem(account.name, account.id);
    contacts_->addItem(QStringLiteral("None"));
    for (const Contact& contact : store.contacts())
        contacts_->addItem(contact.name, contact.id);

    std::optional<QUuid> accountID = model_.pendingAccountID();
    std::optional<QUuid> contactID = model_.pendingContactID();
    if (sessionID_) {
        for (const CallSession& session : model_.callSessions()) {
            if (session.id == *sessionID_) {
                accountID = session.accountID;
                contactID = session.contactID;
            }
        }
    }
    select(accounts_, accountID);
    select(contacts_, contactID);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->addWidget(new QMLabel(QStringLiteral("Company")));
    column->addWidget(accounts_);
    column->addWidget(new QMLabel(QStringLiteral("Person")));
    column->addWidget(contacts_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &CallTagSheet::save);
    setMinimumWidth(260);
}

void CallTagSheet::save()
{
    const std::optional<QUuid> accountID = chosenID(accounts_);
    const std::optional<QUuid> contactID = chosenID(contacts_);
    if (sessionID_) {
        model_.tagSession(*sessionID_, accountID, contactID);
    } else {
        model_.setPendingAccountID(accountID);
        model_.setPendingContactID(contactID);
    }
    accept();
}

} // namespace quillmere
