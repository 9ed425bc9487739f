#include "ui/accounts/AccountTagSheet.h"

#include "app/AppModel.h"
#include "records/AccountStore.h"
#include "ui/accounts/DeleteConfirmations.h"
#include "ui/accounts/SheetLayout.h"
#include "ui/accounts/SuggestionBox.h"
#include "ui/accounts/TagSheetLogic.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace quillmere {

namespace TL = TagSheetLogic;

namespace {

// The chosen account or person: its name and a button that clears the choice.
class SelectedChip : public QWidget
{
public:
    explicit SelectedChip(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 7, 10, 7);
        row->setSpacing(QMSpacing::s8);
        name = new QMText(QString(), this);
        name->setObjectName(QStringLiteral("tagSheet.chipName"));
        name->setFont(QMFont::system(13));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        clear = new QMPlainButton(QStringLiteral("xmark"), 10, QString(), 10,
                                  QMColor::Token::textMuted, this);
        clear->setObjectName(QStringLiteral("tagSheet.chipClear"));
        clear->setAccessibleName(QStringLiteral("Remove"));
        row->addWidget(clear, 0, Qt::AlignVCenter);
    }

    QMText* name;
    QMPlainButton* clear;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), QMRadius::control, QMRadius::control);
        painter.fillPath(shape, QMTheme::color(this, QMColor::Token::surface2));
    }
};

QLineEdit* field(const QString& objectName, const QString& placeholder, qreal pixels,
                 QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setFont(QMFont::system(pixels));
    return edit;
}

QVBoxLayout* section(const QString& label, QVBoxLayout* column, QWidget* parent)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(new QMLabel(label, QMColor::Token::textMuted, parent));
    column->addLayout(box);
    return box;
}

} // namespace

AccountTagSheet::AccountTagSheet(AppModel& model, std::optional<QUuid> sessionID, QWidget* parent)
    : QDialog(parent), model_(model), sessionID_(sessionID)
{
    setObjectName(QStringLiteral("accountTagSheet"));
    setWindowTitle(QStringLiteral("Tag this call"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);

    auto* column = fixedWidthColumn(this, 340);
    column_ = column;
    column->setContentsMargins(QMSpacing::s16, QMSpacing::s16, QMSpacing::s16, QMSpacing::s16);
    column->setSpacing(QMSpacing::s16);

    auto* header = new QHBoxLayout;
    auto* title = new QMText(QStringLiteral("Tag this call"), this);
    title->setFont(QMFont::system(15, QFont::DemiBold));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* close = new QMPlainButton(QStringLiteral("xmark.circle.fill"), 16, QString(), 16,
                                    QMColor::Token::textMuted, this);
    close->setObjectName(QStringLiteral("tagSheet.close"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QMPlainButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    QVBoxLayout* accountSection = section(QStringLiteral("Account (optional)"), column, this);
    auto* accountChip = new SelectedChip(this);
    accountChip->setObjectName(QStringLiteral("tagSheet.accountChip"));
    connect(accountChip->clear, &QMPlainButton::clicked, this, [this] {
        selectedAccount_.reset();
        refresh();
    });
    accountChip_ = accountChip;
    accountChipName_ = accountChip->name;
    accountSection->addWidget(accountChip_);
    accountField_ = field(QStringLiteral("tagSheet.accountField"),
                          QStringLiteral("Company or organization"), 13, this);
    accountSection->addWidget(accountField_);
    // The boxes float over the content, outside its layout.
    accountBox_ = new SuggestionBox(QStringLiteral("Delete Account\u2026"), column->parentWidget());
    accountBox_->setObjectName(QStringLiteral("tagSheet.accountSuggestions"));
    connect(accountBox_, &SuggestionBox::suggestionChosen, this, &AccountTagSheet::chooseAccount);
    connect(accountBox_, &SuggestionBox::createChosen, this, &AccountTagSheet::createAccount);
    connect(accountBox_, &SuggestionBox::deleteRequested, this,
            &AccountTagSheet::askToDeleteAccount);
    accountBox_->hide();

    QVBoxLayout* personSection = section(QStringLiteral("Person (optional)"), column, this);
    auto* contactChip = new SelectedChip(this);
    contactChip->setObjectName(QStringLiteral("tagSheet.contactChip"));
    connect(contactChip->clear, &QMPlainButton::clicked, this, [this] {
        selectedContact_.reset();
        refresh();
    });
    contactChip_ = contactChip;
    contactChipName_ = contactChip->name;
    personSection->addWidget(contactChip_);
    contactField_ =
        field(QStringLiteral("tagSheet.contactField"), QStringLiteral("Person's name"), 13, this);
    personSection->addWidget(contactField_);
    emailRow_ = new QWidget(this);
    auto* emailLayout = new QVBoxLayout(emailRow_);
    emailLayout->setContentsMargins(0, 2, 0, 0);
    emailField_ =
        field(QStringLiteral("tagSheet.emailField"),
              QStringLiteral("Email (optional, helps match upcoming meetings)"), 12, emailRow_);
    emailLayout->addWidget(emailField_);
    personSection->addWidget(emailRow_);
    contactBox_ = new SuggestionBox(QStringLiteral("Delete Person\u2026"), column->parentWidget());
    contactBox_->setObjectName(QStringLiteral("tagSheet.contactSuggestions"));
    connect(contactBox_, &SuggestionBox::suggestionChosen, this, &AccountTagSheet::chooseContact);
    connect(contactBox_, &SuggestionBox::createChosen, this, &AccountTagSheet::createContact);
    connect(contactBox_, &SuggestionBox::deleteRequested, this,
            &AccountTagSheet::askToDeleteContact);
    contactBox_->hide();

    auto* footer = new QHBoxLayout;
    removeTag_ = new QMPlainButton(QString(), 0, QStringLiteral("Remove tag"), 12,
                                   QMColor::Token::live, this);
    removeTag_->setObjectName(QStringLiteral("tagSheet.removeTag"));
    connect(removeTag_, &QMPlainButton::clicked, this, &AccountTagSheet::removeTag);
    footer->addWidget(removeTag_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    save_ = new QMButton(QMButtonKind::primary, QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("tagSheet.save"));
    // Return in a field must not press it: no button of the sheet is a default one.
    save_->setAutoDefault(false);
    save_->setDefault(false);
    connect(save_, &QPushButton::clicked, this, &AccountTagSheet::save);
    footer->addWidget(save_, 0, Qt::AlignVCenter);
    column->addLayout(footer);
    footer_ = footer;
    roomForSuggestions_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(roomForSuggestions_);
    // The boxes follow their fields when a chip or the e-mail row moves them.
    accountField_->installEventFilter(this);
    emailRow_->installEventFilter(this);

    // The choices start from the stored tag; a record that is gone leaves its field empty.
    const TL::Tag tag = TL::currentTag(sessionID_, model_.callSessions(), model_.pendingAccountID(),
                                       model_.pendingContactID());
    selectedAccount_ = model_.accountStore().account(tag.accountID);
    selectedContact_ = model_.accountStore().contact(tag.contactID);

    // Suggestions follow every keystroke at once.
    connect(accountField_, &QLineEdit::textChanged, this, &AccountTagSheet::refresh);
    connect(contactField_, &QLineEdit::textChanged, this, &AccountTagSheet::refresh);
    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_, &AppModel::pendingAccountIDChanged, this, later);
    connect(&model_, &AppModel::pendingContactIDChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
    refresh();
}

void AccountTagSheet::refresh()
{
    const AccountStore& store = model_.accountStore();
    const TL::Tag tag = TL::currentTag(sessionID_, model_.callSessions(), model_.pendingAccountID(),
                                       model_.pendingContactID());
    removeTag_->setVisible(TL::removeTagVisible(tag));
    save_->setEnabled(TL::saveEnabled(selectedAccount_, selectedContact_));

    accountChip_->setVisible(selectedAccount_.has_value());
    accountChipName_->setText(selectedAccount_ ? selectedAccount_->name : QString());
    accountField_->setVisible(!selectedAccount_);
    const QString accountQuery = accountField_->text();
    const bool accountBox = TL::suggestionBoxVisible(selectedAccount_.has_value(), accountQuery);
    if (accountBox) {
        // The store normalizes the text as typed.
        shownAccounts_ = store.suggestedAccounts(accountQuery, 5);
        QStringList names;
        for (const Account& account : std::as_const(shownAccounts_))
            names << account.name;
        accountBox_->setRows(names, TL::createRowText(accountQuery));
    } else {
        shownAccounts_.clear();
    }
    accountBox_->setVisible(accountBox);

    contactChip_->setVisible(selectedContact_.has_value());
    contactChipName_->setText(selectedContact_ ? selectedContact_->name : QString());
    contactField_->setVisible(!selectedContact_);
    const QString contactQuery = contactField_->text();
    const bool contactBox = TL::suggestionBoxVisible(selectedContact_.has_value(), contactQuery);
    if (contactBox) {
        // Only the chosen account's people while one is chosen.
        shownContacts_ = store.suggestedContacts(
            contactQuery,
            selectedAccount_ ? std::optional<QUuid>(selectedAccount_->id) : std::nullopt, 5);
        QStringList names;
        for (const Contact& contact : std::as_const(shownContacts_))
            names << contact.name;
        contactBox_->setRows(names, TL::createRowText(contactQuery));
    } else {
        shownContacts_.clear();
    }
    contactBox_->setVisible(contactBox);
    emailRow_->setVisible(contactBox);
    placeSuggestions();
}

bool AccountTagSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeSuggestions();
    return QDialog::eventFilter(watched, event);
}

void AccountTagSheet::placeSuggestions()
{
    QWidget* content = accountField_->parentWidget();
    column_->activate();
    const int gap = 4;
    int lowest = 0;
    const auto place = [&](SuggestionBox* box, QWidget* anchor) {
        if (box->isHidden())
            return;
        const QPoint at = anchor->mapTo(content, QPoint(0, anchor->height() + gap));
        box->setGeometry(QRect(at, QSize(anchor->width(), box->sizeHint().height())));
        box->raise();
        // Like a completer's popup it lies over the fields below on purpose.
        box->setProperty("qmFloatsOverContent", true);
        lowest = std::max(lowest, box->geometry().bottom() + 1);
    };
    place(accountBox_, accountField_);
    place(contactBox_, emailRow_);
    // Room below the footer for a box that reaches past it, inside the sheet's margin.
    const int footerBottom = footer_->geometry().bottom() + 1;
    const int needed = std::max(0, lowest - footerBottom);
    if (needed != roomForSuggestions_->sizeHint().height()) {
        roomForSuggestions_->changeSize(0, needed, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column_->invalidate();
        column_->activate();
        if (QLayout* outer = layout())
            outer->activate();
    }
}

void AccountTagSheet::chooseAccount(int index)
{
    if (index < 0 || index >= shownAccounts_.size())
        return;
    selectedAccount_ = shownAccounts_[index];
    accountField_->clear();
    refresh();
}

void AccountTagSheet::createAccount()
{
    const std::optional<QString> name = TL::createName(accountField_->text());
    if (!name)
        return;
    selectedAccount_ = model_.accountStore().createAccount(*name);
    accountField_->clear();
    refresh();
}

void AccountTagSheet::chooseContact(int index)
{
    if (index < 0 || index >= shownContacts_.size())
        return;
    selectedContact_ = shownContacts_[index];
    contactField_->clear();
    emailField_->clear();
    refresh();
}

void AccountTagSheet::createContact()
{
    const std::optional<QString> name = TL::createName(contactField_->text());
    if (!name)
        return;
    // The e-mail goes as typed; the store trims it and learns its domain for the account.
    selectedContact_ = model_.accountStore().createContact(
        *name, emailField_->text(),
        selectedAccount_ ? std::optional<QUuid>(selectedAccount_->id) : std::nullopt);
    contactField_->clear();
    emailField_->clear();
    refresh();
}

void AccountTagSheet::askToDeleteAccount(int index)
{
    if (index < 0 || index >= shownAccounts_.size() || confirmation_)
        return;
    deletingAccount_ = shownAccounts_[index];
    confirmation_ = DeleteConfirmations::openAccountDialog(
        this, model_, *deletingAccount_, [this] { deletingAccount_.reset(); },
        [this] { clearDeletedSelection(); });
}

void AccountTagSheet::askToDeleteContact(int index)
{
    if (index < 0 || index >= shownContacts_.size() || confirmation_)
        return;
    deletingContact_ = shownContacts_[index];
    confirmation_ = DeleteConfirmations::openContactDialog(
        this, model_, *deletingContact_, [this] { deletingContact_.reset(); },
        [this] { clearDeletedSelection(); });
}

void AccountTagSheet::clearDeletedSelection()
{
    const AccountStore& store = model_.accountStore();
    const TL::Selection next = TL::reselectAfterDeletion(
        {selectedAccount_, selectedContact_},
        [&store](const QUuid& id) { return store.account(id); },
        [&store](const QUuid& id) { return store.contact(id); });
    selectedAccount_ = next.account;
    selectedContact_ = next.contact;
    refresh();
}

void AccountTagSheet::setTag(const std::optional<QUuid>& accountID,
                             const std::optional<QUuid>& contactID)
{
    if (sessionID_) {
        model_.tagSession(*sessionID_, accountID, contactID);
        return;
    }
    model_.setPendingAccountID(accountID);
    model_.setPendingContactID(contactID);
}

void AccountTagSheet::save()
{
    if (!TL::saveEnabled(selectedAccount_, selectedContact_))
        return;
    setTag(selectedAccount_ ? std::optional<QUuid>(selectedAccount_->id) : std::nullopt,
           selectedContact_ ? std::optional<QUuid>(selectedContact_->id) : std::nullopt);
    accept();
}

void AccountTagSheet::removeTag()
{
    setTag(std::nullopt, std::nullopt);
    accept();
}

} // namespace quillmere
