#include "ui/accounts/AccountDetailView.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/DeleteConfirmations.h"
#include "ui/accounts/FilterChip.h"
#include "ui/accounts/PastCallCard.h"
#include "ui/accounts/PersonLinkRow.h"
#include "ui/accounts/RecordPagesLogic.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/sales/DealSheetSection.h"
#include "ui/shell/NavigationStack.h"

#include <QAction>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {

namespace L = RecordPagesLogic;

namespace {

QIcon symbolIcon(const QString& name, const QWidget* widget)
{
    return QIcon(QMSymbol::pixmap(name, 16, QMTheme::color(widget, QMColor::Token::text),
                                  widget->devicePixelRatioF()));
}

QMText* captionText(const QString& objectName, QWidget* parent)
{
    auto* text = new QMText(QString(), parent);
    text->setObjectName(objectName);
    text->setFont(QMFont::font(QMFont::Token::caption));
    text->setColorToken(QMColor::Token::textMuted);
    text->setWordWrap(true);
    return text;
}

} // namespace

AccountDetailView::AccountDetailView(AppModel& model, const QUuid& accountID, QWidget* parent)
    : QWidget(parent), model_(model), accountID_(accountID)
{
    setObjectName(QStringLiteral("accountDetail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("accountDetail.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Window);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s16);

    header_ = new QMText(QString(), content);
    header_->setObjectName(QStringLiteral("accountDetail.name"));
    header_->setFont(QMFont::system(20, QFont::DemiBold));
    header_->setWordWrap(true);
    column->addWidget(header_);

    // The deal sheet decides itself whether it shows anything.
    dealSheetSlot_ = new QVBoxLayout;
    dealSheetSlot_->setContentsMargins(0, 0, 0, 0);
    dealSheetSlot_->setSpacing(0);
    dealSheetSlot_->addWidget(new DealSheetSection(model_, accountID_, content));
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
    noPeople_ = captionText(QStringLiteral("accountDetail.noPeople"), content);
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
    pastCalls_ = new QWidget(content);
    pastCalls_->setObjectName(QStringLiteral("accountDetail.pastCalls"));
    pastCallsLayout_ = new QVBoxLayout(pastCalls_);
    pastCallsLayout_->setContentsMargins(0, 0, 0, 0);
    pastCallsLayout_->setSpacing(QMSpacing::s8);
    column->addWidget(pastCalls_);
    noPastCalls_ = captionText(QStringLiteral("accountDetail.noPastCalls"), content);
    column->addWidget(noPastCalls_);
    column->addStretch(1);
    scroll_->setWidget(content);

    // Shown in the main window's toolbar while the page is on top.
    rename_ = new QAction(symbolIcon(QStringLiteral("pencil"), this),
                          QStringLiteral("Rename account"), this);
    rename_->setObjectName(QStringLiteral("accountDetail.rename"));
    rename_->setToolTip(QStringLiteral("Rename this account"));
    connect(rename_, &QAction::triggered, this, &AccountDetailView::editAccount);
    addAction(rename_);
    delete_ = new QAction(symbolIcon(QStringLiteral("trash"), this),
                          QStringLiteral("Delete account"), this);
    delete_->setObjectName(QStringLiteral("accountDetail.delete"));
    delete_->setToolTip(QStringLiteral("Delete this account"));
    connect(delete_, &QAction::triggered, this, &AccountDetailView::askToDeleteAccount);
    addAction(delete_);

    const auto later = [this] { scheduleRefresh(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] {
        rename_->setIcon(symbolIcon(QStringLiteral("pencil"), this));
        delete_->setIcon(symbolIcon(QStringLiteral("trash"), this));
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

void AccountDetailView::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &AccountDetailView::refresh, Qt::QueuedConnection);
}

void AccountDetailView::refreshNow()
{
    if (refreshPending_)
        refresh();
}

void AccountDetailView::refresh()
{
    refreshPending_ = false;
    const std::optional<Account> account = model_.accountStore().account(accountID_);
    const QString title = L::accountPageTitle(account);
    if (windowTitle() != title)
        setWindowTitle(title);
    header_->setVisible(account.has_value());
    header_->setText(account ? account->name : QString());
    rename_->setEnabled(account.has_value());
    delete_->setEnabled(account.has_value());

    const QList<Contact> people =
        L::accountPageContacts(model_.accountStore().contacts(), accountID_);
    selectedContactID_ = L::visibleFilter(people, selectedContactID_);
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
            connect(row, &PersonLinkRow::opened, this, [this](const QUuid& id) {
                if (NavigationStack* stack = NavigationStack::of(this))
                    stack->push(PersonRoute{id});
            });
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
    const QList<L::Chip> models = L::chipModels(people, selectedContactID_);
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
    pastCallsLabel_->setText(L::pastCallsHeader(selectedContactID_).toUpper());
    pastCalls_->setVisible(!calls.isEmpty());
    noPastCalls_->setVisible(calls.isEmpty());
    noPastCalls_->setText(L::pastCallsEmptyText(selectedContactID_));

    QHash<QUuid, PastCallCard*> kept;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        PastCallCard* card = cards_.take(calls[i].id);
        if (!card) {
            card = new PastCallCard(pastCalls_);
            connect(card, &PastCallCard::activated, this, [this](const QUuid& id) {
                if (NavigationStack* stack = NavigationStack::of(this))
                    stack->push(id);
            });
        }
        card->setSession(calls[i]);
        if (pastCallsLayout_->indexOf(card) != i) {
            pastCallsLayout_->removeWidget(card);
            pastCallsLayout_->insertWidget(int(i), card);
        }
        card->show();
        kept.insert(calls[i].id, card);
    }
    for (PastCallCard* gone : std::as_const(cards_)) {
        gone->hide();
        gone->deleteLater();
    }
    cards_ = kept;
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
        selectedContactID_ = L::filterAfterContactDeletion(
            selectedContactID_, deletingContact_,
            model_.accountStore()
                .contact(deletingContact_ ? deletingContact_->id : QUuid())
                .has_value());
        deletingContact_.reset();
        scheduleRefresh();
    });
}

} // namespace quillmere
