#include "ui/accounts/AccountDetailView.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/DeleteConfirmations.h"
#include "ui/accounts/FilterChip.h"
#include "ui/accounts/PastCallList.h"
#include "ui/accounts/PersonLinkRow.h"
#include "ui/accounts/RecordPageParts.h"
#include "ui/accounts/RecordPagesLogic.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace RL = RecordPagesLogic;

namespace P = RecordPageParts;

AccountDetailView::AccountDetailView(AppModel& model, const QUuid& accountID, QWidget* parent)
    : QWidget(parent), model_(model), accountID_(accountID)
{
    setObjectName(QStringLiteral("accountDetail"));
    QVBoxLayout* column =
        P::scrollingColumn(this, QStringLiteral("accountDetail.scroll"), QMSpacing::s16);
    QWidget* content = column->parentWidget();

    header_ = P::pageTitle(QStringLiteral("accountDetail.name"), content);
    column->addWidget(header_);

    dealSheetSlot_ = new QVBoxLayout;
    dealSheetSlot_->setContentsMargins(0, 0, 0, 0);
    dealSheetSlot_->setSpacing(0);
    column->addLayout(dealSheetSlot_);

    auto* peopleHeader = new QHBoxLayout;
    peopleHeader->addWidget(new QMLabel(QStringLiteral("People"), QMColor::Token::textMuted), 0,
                            Qt::AlignVCenter);
    peopleHeader->addStretch(1);
    auto* addPerson = new QMButton(QMButtonKind::link, QStringLiteral("Add person"), content);
    addPerson->setObjectName(QStringLiteral("accountDetail.addPerson"));
    // Also on a page whose account is gone: the new person keeps the id the page shows.
    connect(addPerson, &QPushButton::clicked, this,
            [this] { editContact(ContactEditTarget::newInAccount(accountID_)); });
    peopleHeader->addWidget(addPerson, 0, Qt::AlignVCenter);
    column->addLayout(peopleHeader);

    peopleCard_ = new QMCard(QMSpacing::s12, QMRadius::card - 1, content);
    peopleCard_->setObjectName(QStringLiteral("accountDetail.people"));
    peopleCard_->contentLayout()->setContentsMargins(QMSpacing::s12, 0, QMSpacing::s12, 0);
    column->addWidget(peopleCard_);
    noPeople_ = P::captionText(QStringLiteral("accountDetail.noPeople"), content);
    noPeople_->setText(QStringLiteral("No people at this account yet."));
    column->addWidget(noPeople_);

    chipRow_ = new QWidget(content);
    chipRow_->setObjectName(QStringLiteral("accountDetail.chips"));
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    chipLayout_->addStretch(1);
    column->addWidget(chipRow_);

    pastCallsLabel_ = new QMLabel(QString(), QMColor::Token::textMuted, content);
    pastCallsLabel_->setObjectName(QStringLiteral("accountDetail.pastCallsLabel"));
    column->addWidget(pastCallsLabel_);
    pastCalls_ = new PastCallList(content);
    pastCalls_->setObjectName(QStringLiteral("accountDetail.pastCalls"));
    column->addWidget(pastCalls_);
    connect(pastCalls_, &PastCallList::meetingActivated, this,
            &AccountDetailView::meetingActivated);
    noPastCalls_ = P::captionText(QStringLiteral("accountDetail.noPastCalls"), content);
    column->addWidget(noPastCalls_);
    column->addStretch(1);

    // Shown in the main window's toolbar while the page is on top.
    rename_ = new QAction(P::toolbarIcon(QStringLiteral("pencil"), this),
                          QStringLiteral("Rename account"), this);
    rename_->setObjectName(QStringLiteral("accountDetail.rename"));
    rename_->setToolTip(QStringLiteral("Rename this account"));
    connect(rename_, &QAction::triggered, this, &AccountDetailView::editAccount);
    addAction(rename_);
    delete_ = new QAction(P::toolbarIcon(QStringLiteral("trash"), this),
                          QStringLiteral("Delete account"), this);
    delete_->setObjectName(QStringLiteral("accountDetail.delete"));
    delete_->setToolTip(QStringLiteral("Delete this account"));
    connect(delete_, &QAction::triggered, this, &AccountDetailView::askToDeleteAccount);
    addAction(delete_);

    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] {
        rename_->setIcon(P::toolbarIcon(QStringLiteral("pencil"), this));
        delete_->setIcon(P::toolbarIcon(QStringLiteral("trash"), this));
    });
    refresh();
}

void AccountDetailView::setSelectedContactID(const std::optional<QUuid>& contactID)
{
    if (selectedContactID_ == contactID)
        return;
    selectedContactID_ = contactID;
    refresh();
}

void AccountDetailView::refreshNow()
{
    refreshLater_.runPendingNow();
}

void AccountDetailView::refresh()
{
    const std::optional<Account> account = model_.accountStore().account(accountID_);
    const QString title = RL::accountPageTitle(account);
    if (windowTitle() != title)
        setWindowTitle(title);
    header_->setVisible(account.has_value());
    header_->setText(account ? account->name : QString());
    rename_->setEnabled(account.has_value());
    delete_->setEnabled(account.has_value());

    const QList<Contact> people =
        RL::accountPageContacts(model_.accountStore().contacts(), accountID_);
    selectedContactID_ = RL::visibleFilter(people, selectedContactID_);
    refreshPeople(people);
    refreshChips(people);
    refreshPastCalls();
}

void AccountDetailView::refreshPeople(const QList<Contact>& people)
{
    QHash<QUuid, QWidget*> kept;
    QVBoxLayout* layout = peopleCard_->contentLayout();
    for (qsizetype i = 0; i < people.size(); ++i) {
        const Contact& person = people[i];
        auto* row = static_cast<PersonLinkRow*>(personRows_.take(person.id));
        if (!row) {
            row = new PersonLinkRow(peopleCard_);
            connect(row, &PersonLinkRow::opened, this, &AccountDetailView::personActivated);
            connect(row, &PersonLinkRow::editRequested, this, [this](const Contact& contact) {
                editContact(ContactEditTarget::edit(contact));
            });
            connect(row, &PersonLinkRow::deleteRequested, this,
                    &AccountDetailView::askToDeleteContact);
        }
        row->setContact(person);
        row->setDividerShown(i > 0);
        layout->removeWidget(row);
        layout->insertWidget(int(i), row);
        row->show();
        kept.insert(person.id, row);
    }
    // Hidden at once: a deferred delete leaves them on screen until the next turn.
    for (QWidget* gone : std::as_const(personRows_)) {
        gone->hide();
        gone->deleteLater();
    }
    personRows_ = kept;
    peopleCard_->setVisible(!people.isEmpty());
    noPeople_->setVisible(people.isEmpty());
}

void AccountDetailView::refreshChips(const QList<Contact>& people)
{
    const QList<RL::Chip> models = RL::chipModels(people, selectedContactID_);
    chipRow_->setVisible(!models.isEmpty());
    while (chips_.size() > models.size()) {
        FilterChip* gone = chips_.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < models.size(); ++i) {
        if (i == chips_.size()) {
            auto* chip = new FilterChip(QString(), chipRow_);
            chipLayout_->insertWidget(int(i), chip);
            chips_.append(chip);
        }
        FilterChip* chip = chips_[i];
        chip->setLabel(models[i].label);
        chip->setSelected(models[i].selected);
        chip->setObjectName(models[i].contactID
                                ? QStringLiteral("accountDetail.chip/") +
                                      models[i].contactID->toString(QUuid::WithoutBraces)
                                : QStringLiteral("accountDetail.chipAll"));
        chip->disconnect(this);
        connect(chip, &QAbstractButton::clicked, this,
                [this, id = models[i].contactID] { setSelectedContactID(id); });
    }
}

void AccountDetailView::refreshPastCalls()
{
    const QList<CallSession> calls =
        model_.priorSessions(accountID_, selectedContactID_, std::nullopt);
    pastCallsLabel_->setVisible(!calls.isEmpty());
    pastCallsLabel_->setText(RL::pastCallsHeader(selectedContactID_).toUpper());
    pastCalls_->setVisible(!calls.isEmpty());
    noPastCalls_->setVisible(calls.isEmpty());
    noPastCalls_->setText(RL::pastCallsEmptyText(selectedContactID_));
    pastCalls_->setSessions(calls);
}

void AccountDetailView::editAccount()
{
    const std::optional<Account> account = model_.accountStore().account(accountID_);
    if (!account || sheet_)
        return;
    editingAccount_ = AccountEditTarget::rename(*account);
    auto* sheet = new AccountEditSheet(model_, *editingAccount_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { editingAccount_.reset(); });
    sheet_ = sheet;
    sheet->open();
}

void AccountDetailView::editContact(const ContactEditTarget& target)
{
    if (sheet_)
        return;
    editingContact_ = target;
    auto* sheet = new ContactEditSheet(model_, target, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { editingContact_.reset(); });
    sheet_ = sheet;
    sheet->open();
}

void AccountDetailView::askToDeleteAccount()
{
    const std::optional<Account> account = model_.accountStore().account(accountID_);
    if (!account || confirmation_)
        return;
    deletingAccount_ = account;
    confirmation_ = DeleteConfirmations::openAccountDialog(
        this, model_, *account, [this] { deletingAccount_.reset(); },
        // Leaving the stack deletes the page; the dialog's click is still being handled.
        [this] {
            QMetaObject::invokeMethod(this, &AccountDetailView::dismissRequested,
                                      Qt::QueuedConnection);
        });
}

void AccountDetailView::askToDeleteContact(const Contact& contact)
{
    if (confirmation_)
        return;
    deletingContact_ = contact;
    confirmation_ = DeleteConfirmations::openContactDialog(this, model_, contact, [this] {
        // The person is deleted by now; a filter on them goes with them.
        selectedContactID_ = RL::filterAfterContactDeletion(
            selectedContactID_, deletingContact_,
            model_.accountStore()
                .contact(deletingContact_ ? deletingContact_->id : QUuid())
                .has_value());
        deletingContact_.reset();
        refreshLater_.schedule();
    });
}

} // namespace quillmere
