#include "ui/accounts/PersonDetailView.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/DeleteConfirmations.h"
#include "ui/accounts/PastCallList.h"
#include "ui/accounts/RecordPageParts.h"
#include "ui/accounts/RecordPagesLogic.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

namespace RL = RecordPagesLogic;

namespace P = RecordPageParts;

PersonDetailView::PersonDetailView(AppModel& model, const QUuid& contactID, QWidget* parent)
    : QWidget(parent), model_(model), contactID_(contactID)
{
    setObjectName(QStringLiteral("personDetail"));
    QVBoxLayout* pageColumn = P::scrollingColumn(this, QStringLiteral("personDetail.scroll"), 0);
    // Everything sits in one widget that hides while the person is missing.
    content_ = new QWidget(pageColumn->parentWidget());
    content_->setObjectName(QStringLiteral("personDetail.content"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s16);
    pageColumn->addWidget(content_);
    pageColumn->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    name_ = P::pageTitle(QStringLiteral("personDetail.name"), content_);
    header->addWidget(name_);
    auto* links = new QHBoxLayout;
    links->setSpacing(QMSpacing::s8);
    accountLink_ = new QMButton(QMButtonKind::link, QString(), content_);
    accountLink_->setObjectName(QStringLiteral("personDetail.accountLink"));
    accountLink_->setFont(QMFont::font(QMFont::Token::body));
    connect(accountLink_, &QPushButton::clicked, this, [this] {
        if (linkedAccountID_)
            Q_EMIT accountActivated(*linkedAccountID_);
    });
    links->addWidget(accountLink_, 0, Qt::AlignVCenter);
    email_ = new QLabel(content_);
    email_->setObjectName(QStringLiteral("personDetail.email"));
    email_->setTextFormat(Qt::PlainText);
    email_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    email_->setFont(QMFont::font(QMFont::Token::body));
    QPalette palette = email_->palette();
    palette.setColor(QPalette::WindowText, QMTheme::color(this, QMColor::Token::textSecondary));
    email_->setPalette(palette);
    links->addWidget(email_, 0, Qt::AlignVCenter);
    links->addStretch(1);
    header->addLayout(links);
    column->addLayout(header);

    pastCallsLabel_ =
        new QMLabel(QStringLiteral("Past calls"), QMColor::Token::textMuted, content_);
    pastCallsLabel_->setObjectName(QStringLiteral("personDetail.pastCallsLabel"));
    column->addWidget(pastCallsLabel_);
    pastCalls_ = new PastCallList(content_);
    pastCalls_->setObjectName(QStringLiteral("personDetail.pastCalls"));
    column->addWidget(pastCalls_);
    connect(pastCalls_, &PastCallList::meetingActivated, this, &PersonDetailView::meetingActivated);
    noPastCalls_ = P::captionText(QStringLiteral("personDetail.noPastCalls"), content_);
    column->addWidget(noPastCalls_);

    edit_ =
        new QAction(P::toolbarIcon(QStringLiteral("pencil"), this), QStringLiteral("Edit"), this);
    edit_->setObjectName(QStringLiteral("personDetail.edit"));
    edit_->setToolTip(QStringLiteral("Edit name, email and company"));
    connect(edit_, &QAction::triggered, this, &PersonDetailView::edit);
    addAction(edit_);
    delete_ = new QAction(P::toolbarIcon(QStringLiteral("trash"), this),
                          QStringLiteral("Delete person"), this);
    delete_->setObjectName(QStringLiteral("personDetail.delete"));
    delete_->setToolTip(QStringLiteral("Delete this person"));
    connect(delete_, &QAction::triggered, this, &PersonDetailView::askToDelete);
    addAction(delete_);

    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] {
        edit_->setIcon(P::toolbarIcon(QStringLiteral("pencil"), this));
        delete_->setIcon(P::toolbarIcon(QStringLiteral("trash"), this));
        QPalette emailPalette = email_->palette();
        emailPalette.setColor(QPalette::WindowText,
                              QMTheme::color(this, QMColor::Token::textSecondary));
        email_->setPalette(emailPalette);
    });
    refresh();
}

void PersonDetailView::refreshNow()
{
    refreshLater_.runPendingNow();
}

void PersonDetailView::refresh()
{
    const AccountStore& store = model_.accountStore();
    const std::optional<Contact> contact = store.contact(contactID_);
    const QString title = RL::personPageTitle(contact);
    if (windowTitle() != title)
        setWindowTitle(title);
    edit_->setEnabled(contact.has_value());
    delete_->setEnabled(contact.has_value());
    content_->setVisible(contact.has_value());
    if (!contact) {
        pastCalls_->clear();
        linkedAccountID_.reset();
        return;
    }

    name_->setText(contact->name);
    const std::optional<Account> account = store.account(contact->accountID);
    linkedAccountID_ = account ? std::optional<QUuid>(account->id) : std::nullopt;
    accountLink_->setVisible(account.has_value());
    accountLink_->setText(account ? P::withoutMnemonics(account->name) : QString());
    email_->setVisible(contact->email.has_value());
    email_->setText(contact->email.value_or(QString()));

    const QList<CallSession> calls = model_.priorSessions(std::nullopt, contactID_, std::nullopt);
    pastCallsLabel_->setVisible(!calls.isEmpty());
    pastCalls_->setVisible(!calls.isEmpty());
    noPastCalls_->setVisible(calls.isEmpty());
    noPastCalls_->setText(RL::personEmptyText(contact->name));
    pastCalls_->setSessions(calls);
}

void PersonDetailView::edit()
{
    const std::optional<Contact> contact = model_.accountStore().contact(contactID_);
    if (!contact || sheet_)
        return;
    editing_ = ContactEditTarget::edit(*contact);
    auto* sheet = new ContactEditSheet(model_, *editing_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { editing_.reset(); });
    sheet_ = sheet;
    sheet->open();
}

void PersonDetailView::askToDelete()
{
    const std::optional<Contact> contact = model_.accountStore().contact(contactID_);
    if (!contact || confirmation_)
        return;
    deleting_ = contact;
    confirmation_ = DeleteConfirmations::openContactDialog(
        this, model_, *contact, [this] { deleting_.reset(); },
        // Leaving the stack deletes the page; the dialog's click is still being handled.
        [this] {
            QMetaObject::invokeMethod(this, &PersonDetailView::dismissRequested,
                                      Qt::QueuedConnection);
        });
}

} // namespace quillmere
