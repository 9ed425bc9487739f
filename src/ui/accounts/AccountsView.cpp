/*
 * Shows the directory as a searchable list that switches between accounts and people, and opens
 * the sheets and confirmations for creating, editing and deleting records. The list is filled in
 * refresh(), which rebuilds the sorted rows and their search texts when the data or the mode has
 * changed, and otherwise just filters the rows it holds. Store signals and typing schedule a
 * refresh through refreshLater_, while a change of mode runs it at once. Rows carry record ids:
 * activating a row emits its id, and the row menu looks the record up in the store again.
 */
#include "ui/accounts/AccountsView.h"

#include "app/AppModel.h"
#include "platform/Preferences.h"
#include "records/AccountStore.h"
#include "ui/accounts/AccountEditSheet.h"
#include "ui/accounts/AccountsLogic.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/DeleteConfirmations.h"
#include "ui/accounts/DirectoryListModel.h"
#include "ui/accounts/DirectoryRowDelegate.h"
#include "ui/accounts/RecordPageParts.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFullHeightListView.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

namespace AL = AccountsLogic;
namespace P = RecordPageParts;

namespace {

// Read by the constructor and written by setShowsPeople(). While nothing is stored, the screen
// starts with accounts.
const QString showsPeopleKey = QStringLiteral("com.quillmere.accountsShowsPeople");

} // namespace

AccountsView::AccountsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("accounts"));
    setWindowTitle(QStringLiteral("Accounts"));
    showsPeople_ = Preferences::boolValue(showsPeopleKey).value_or(false);

    QVBoxLayout* column =
        P::scrollingColumn(this, QStringLiteral("accounts.scroll"), QMSpacing::s16);
    // The controls become children of the widget the column lays out, so they belong to the same
    // page as the list.
    QWidget* content = column->parentWidget();

    auto* controls = new QHBoxLayout;
    controls->setSpacing(QMSpacing::s12);
    segment_ = new QMSegmented({QStringLiteral("Accounts"), QStringLiteral("People")}, content);
    segment_->setObjectName(QStringLiteral("accounts.segment"));
    segment_->setMaximumWidth(200);
    segment_->setCurrentIndex(showsPeople_ ? 1 : 0);
    // Index 1 is "People", by the order of the labels above; the two must change together.
    connect(segment_, &QMSegmented::activated, this,
            [this](int index) { setShowsPeople(index == 1); });
    controls->addWidget(segment_, 0, Qt::AlignVCenter);
    search_ = new QLineEdit(content);
    search_->setObjectName(QStringLiteral("accounts.search"));
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(260);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(search_, &QLineEdit::textChanged, this, [this] { refreshLater_.schedule(); });
    controls->addWidget(search_, 1, Qt::AlignVCenter);
    controls->addStretch(0);
    newButton_ = new QMButton(QMButtonKind::primary, QString(), content);
    newButton_->setObjectName(QStringLiteral("accounts.new"));
    // The mode is read at the click, so a single connection serves both kinds of record.
    connect(newButton_, &QPushButton::clicked, this, [this] {
        if (showsPeople_)
            editContact(ContactEditTarget::makeNew());
        else
            editAccount(AccountEditTarget::makeNew());
    });
    controls->addWidget(newButton_, 0, Qt::AlignVCenter);
    column->addLayout(controls);

    rows_ = new DirectoryListModel(this);
    // The step from one row to the next is the card plus the gap below it, so both count towards
    // the list's height.
    auto* list = new QMFullHeightListView(
        [] { return DirectoryRowDelegate::cardHeight() + DirectoryRowDelegate::rowGap; }, content);
    list->setEnterAction([this](int row) { activateRow(row); });
    list_ = list;
    list_->setObjectName(QStringLiteral("accounts.list"));
    list_->setModel(rows_);
    list_->setItemDelegate(new DirectoryRowDelegate(list_));
    // Lets the view measure one item and use that size for the rest, which matters in a long
    // directory. It holds only while the delegate gives all rows the same height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    // The list has no scroll bars of its own; the surrounding column scrolls. With a fixed
    // vertical policy its height comes from its size hint, which is why refresh() calls
    // updateGeometry().
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list_->viewport()->setAutoFillBackground(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { activateRow(index.row()); });
    // For a scroll area such as QListView this signal reports viewport coordinates, so the point
    // goes to indexAt() unchanged and is mapped to the screen through the viewport.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid())
            return;
        if (QMenu* menu = rowMenu(index.row())) {
            // popup() returns at once, so the menu has to outlive this handler; it deletes itself
            // when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(list_->viewport()->mapToGlobal(at));
        }
    });
    column->addWidget(list_);

    // The text sits 8 points below the controls, as the design spaces it.
    auto* emptyBox = new QWidget(content);
    auto* emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(0, QMSpacing::s8, 0, 0);
    empty_ = P::captionText(QStringLiteral("accounts.empty"), emptyBox);
    emptyLayout->addWidget(empty_);
    column->addWidget(emptyBox);
    column->addStretch(1);

    // The rows and their search texts are built again only when the directory or the meetings
    // change; a keystroke filters what was built.
    const auto later = [this] {
        directoryChanged_ = true;
        refreshLater_.schedule();
    };
    // Meetings matter here too, because the rows show their number and the date of the newest one.
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
    // A change of appearance alters no row data, so a repaint is enough.
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this,
            [this] { list_->viewport()->update(); });
    // Comes last because refresh() uses the search field, the button, the list, its model and the
    // empty text, which must all exist by then.
    refresh();
}

void AccountsView::setShowsPeople(bool showsPeople)
{
    // Written on every choice, so the screen opens in this mode next time.
    Preferences::setBool(showsPeopleKey, showsPeople);
    segment_->setCurrentIndex(showsPeople ? 1 : 0);
    // Choosing the current mode again stops here, as the list already holds its rows.
    if (showsPeople_ == showsPeople)
        return;
    // Must be set before refresh(), which compares it with listedPeople_ to notice that the held
    // rows belong to the other mode. The search text is kept and filters the new list as well.
    showsPeople_ = showsPeople;
    refresh();
}

// Lets a caller bring a scheduled refresh forward when it needs the rows up to date immediately.
void AccountsView::refreshNow()
{
    refreshLater_.runPendingNow();
}

void AccountsView::refresh()
{
    const AccountStore& store = model_.accountStore();
    const QString query = search_->text();
    search_->setPlaceholderText(showsPeople_ ? QStringLiteral("Search people")
                                             : QStringLiteral("Search accounts"));
    newButton_->setText(showsPeople_ ? QStringLiteral("New person")
                                     : QStringLiteral("New account"));

    // Asked of the store rather than of the matches, so that an empty directory can be told from a
    // query that finds nothing.
    const bool storeIsEmpty =
        showsPeople_ ? store.contacts().isEmpty() : store.accounts().isEmpty();
    // Rebuilding sorts the records and goes through the meetings, so a plain change of the query
    // skips it. The second test catches a switch of mode, which does not set directoryChanged_.
    if (directoryChanged_ || listedPeople_ != showsPeople_) {
        directoryChanged_ = false;
        listedPeople_ = showsPeople_;
        auto [rows, keys] = showsPeople_ ? peopleRows() : accountRows();
        // Rows and search texts are replaced as a pair: the positions filter() returns refer to
        // the texts and are used below to index directoryRows_. Replacing one alone would show the
        // wrong records or run past the end.
        directoryRows_ = std::move(rows);
        searchIndex_.setKeys(std::move(keys));
    }
    const QList<qsizetype>& matches = searchIndex_.filter(query);
    QList<DirectoryListModel::Row> shown;
    shown.reserve(matches.size());
    for (const qsizetype row : matches)
        shown.append(directoryRows_[row]);
    rows_->setRows(std::move(shown));
    // The number of rows may have changed, so the layout has to ask the list for its height again.
    list_->updateGeometry();
    list_->setVisible(rows_->rowCount() > 0);
    // Hides the box around the text and not just the text, so its top margin takes no room while
    // rows are shown.
    empty_->parentWidget()->setVisible(rows_->rowCount() == 0);
    if (rows_->rowCount() == 0)
        empty_->setText(AL::emptyListText(showsPeople_, storeIsEmpty, query));
}

namespace {

// For a record without meetings newestStartedAt is just the initial 0, not a date. The count tells
// the cases apart, so such a row gets no "Last" text.
std::optional<QString> lastCall(const AL::MeetingTagIndex::Entry& entry)
{
    return AL::lastCallText(entry.count > 0 ? std::optional<double>(entry.newestStartedAt)
                                            : std::nullopt);
}

} // namespace

std::pair<QList<DirectoryListModel::Row>, QList<QStringList>> AccountsView::accountRows() const
{
    const AccountStore& store = model_.accountStore();
    const AL::MeetingTagIndex meetings = AL::buildTagIndex(model_.callSessions());
    // Counted in one pass over the contacts; calling AL::peopleCount() for each account would scan
    // them all again every time.
    QHash<QUuid, qsizetype> people;
    for (const Contact& contact : store.contacts()) {
        if (contact.accountID)
            ++people[*contact.accountID];
    }
    // The rows and the search texts returned below both follow this sorted list, so entry i of
    // each describes the same account.
    const QList<Account> accounts = AL::sortedByName(store.accounts());
    QList<DirectoryListModel::Row> rows;
    rows.reserve(accounts.size());
    for (const Account& account : accounts) {
        // An account without meetings yields a default entry with count 0. With no people either,
        // its detail reads "0 people · 0 meetings".
        const AL::MeetingTagIndex::Entry entry = meetings.account(account.id);
        rows.append({account.id, account.name,
                     AL::accountDetail(people.value(account.id), entry.count), lastCall(entry)});
    }
    return {std::move(rows), AL::accountSearchKeys(accounts, store.contacts())};
}

std::pair<QList<DirectoryListModel::Row>, QList<QStringList>> AccountsView::peopleRows() const
{
    const AccountStore& store = model_.accountStore();
    const AL::MeetingTagIndex meetings = AL::buildTagIndex(model_.callSessions());
    // These names keep their case because they are displayed; personSearchKeys() makes its own
    // lower-cased ones.
    QHash<QUuid, QString> accountNames;
    for (const Account& account : store.accounts())
        accountNames.insert(account.id, account.name);
    const QList<Contact> contacts = AL::sortedByName(store.contacts());
    QList<DirectoryListModel::Row> rows;
    rows.reserve(contacts.size());
    for (const Contact& contact : contacts) {
        const AL::MeetingTagIndex::Entry entry = meetings.contact(contact.id);
        std::optional<QString> company;
        // A person whose accountID finds no account is listed without a company, not left out.
        if (contact.accountID) {
            if (const auto found = accountNames.constFind(*contact.accountID);
                found != accountNames.cend())
                company = *found;
        }
        rows.append({contact.id, contact.name,
                     AL::personDetail(company, contact.email, entry.count), lastCall(entry)});
    }
    return {std::move(rows), AL::personSearchKeys(contacts, store.accounts())};
}

void AccountsView::activateRow(int row)
{
    // Clicks and the Enter key both arrive here. The check also covers an invalid index, whose
    // row() is -1.
    if (row < 0 || row >= rows_->rowCount())
        return;
    const QUuid id = rows_->row(row).id;
    // The mode tells which kind of record the id names. That works because setShowsPeople()
    // refills the list in the same call that changes the mode.
    if (showsPeople_)
        Q_EMIT personActivated(id);
    else
        Q_EMIT accountActivated(id);
}

// Builds the menu for a row, or returns null when the row is out of range; showing and deleting it
// is left to the caller. The record comes from the store, since the rows can lag behind it until a
// scheduled refresh runs. If the record is gone, the menu has no actions.
QMenu* AccountsView::rowMenu(int row)
{
    if (row < 0 || row >= rows_->rowCount())
        return nullptr;
    const QUuid id = rows_->row(row).id;
    const AccountStore& store = model_.accountStore();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accounts.rowMenu"));
    const QIcon trash(QMSymbol::pixmap(QStringLiteral("trash"), 16,
                                       QMTheme::color(this, QMColor::Token::live),
                                       devicePixelRatioF()));
    if (showsPeople_) {
        const std::optional<Contact> contact = store.contact(id);
        if (!contact)
            return menu;
        // The actions hold their own copy of the record, so a refresh while the menu is open does
        // not change what they act on.
        menu->addAction(P::withoutMnemonics(QStringLiteral("Edit\u2026")), this,
                        [this, c = *contact] { editContact(ContactEditTarget::edit(c)); });
        menu->addAction(trash, P::withoutMnemonics(QStringLiteral("Delete\u2026")), this,
                        [this, c = *contact] { askToDelete(c); });
    } else {
        const std::optional<Account> account = store.account(id);
        if (!account)
            return menu;
        menu->addAction(P::withoutMnemonics(QStringLiteral("Rename\u2026")), this,
                        [this, a = *account] { editAccount(AccountEditTarget::rename(a)); });
        menu->addAction(trash, P::withoutMnemonics(QStringLiteral("Delete\u2026")), this,
                        [this, a = *account] { askToDelete(a); });
    }
    return menu;
}

void AccountsView::editAccount(const AccountEditTarget& target)
{
    // The sheet is window-modal: a second one cannot be asked for while it is open.
    if (sheet_)
        return;
    // Set only after the check above, so a refused request leaves the target of the open sheet in
    // place.
    editingAccount_ = target;
    auto* sheet = new AccountEditSheet(model_, target, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet ends, the screen no longer edits.
    connect(sheet, &QDialog::finished, this, [this] { editingAccount_.reset(); });
    sheet_ = sheet;
    // open() does not wait for the user; the outcome arrives later through finished, which QDialog
    // emits whether the sheet is accepted or rejected.
    sheet->open();
}

void AccountsView::editContact(const ContactEditTarget& target)
{
    // sheet_ is shared with editAccount(), so an open sheet of either kind blocks another.
    if (sheet_)
        return;
    editingContact_ = target;
    auto* sheet = new ContactEditSheet(model_, target, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { editingContact_.reset(); });
    sheet_ = sheet;
    sheet->open();
}

void AccountsView::askToDelete(const Account& account)
{
    // Accounts and people share one confirmation. Returning before deletingAccount_ is assigned
    // keeps it on the record the open dialog asks about.
    if (confirmation_)
        return;
    deletingAccount_ = account;
    // Nothing is deleted in this method: the dialog receives the model and the record, and the
    // callback resets deletingAccount_. Changes to the store reach the list through the signals
    // connected in the constructor.
    confirmation_ = DeleteConfirmations::openAccountDialog(this, model_, account,
                                                           [this] { deletingAccount_.reset(); });
}

void AccountsView::askToDelete(const Contact& contact)
{
    if (confirmation_)
        return;
    deletingContact_ = contact;
    // Works like the account overload, with its own field to reset, so the callback never touches
    // deletingAccount_.
    confirmation_ = DeleteConfirmations::openContactDialog(this, model_, contact,
                                                           [this] { deletingContact_.reset(); });
}

} // namespace quillmere
