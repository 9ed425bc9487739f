/*
 * Checks AccountStore together with the two JSON files it keeps, accounts.json and contacts.json.
 * Each fixture test starts without an application data folder, changes a store and then looks at
 * its lists, its change signals and the files. A second store built on the same folder reads the
 * files afresh, which proves that a change was saved and not just held in memory. Where a test
 * must show that nothing was written, it compares inode numbers, because a save replaces the file
 * with a new one.
 */
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillmere;

namespace {

class AccountStoreTest : public ::testing::Test
{
protected:
    // Runs before each test, so files left by an earlier one cannot be loaded. The folder itself
    // is gone too, and the store has to create it.
    void SetUp() override { QDir(test::appDataRoot()).removeRecursively(); }

    static QString accountsPath() { return test::appDataRoot() + "/accounts.json"; }
    static QString contactsPath() { return test::appDataRoot() + "/contacts.json"; }
};

// Tells whether a file was rewritten: an atomic replacement puts a new file under the old name, so
// the number changes even if the content is the same. Gives 0 if the file cannot be examined.
ino_t inodeOf(const QString& path)
{
    // The word `struct` is required, because the function stat hides the type of the same name.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Finds regular files only. A link whose target is missing is not listed under this filter.
QStringList asideFiles(const QString& name)
{
    return QDir(test::appDataRoot()).entryList({name + ".unreadable-*"}, QDir::Files);
}

// Reduces a list to its names in stored order, so that a failed comparison is easy to read.
QStringList names(const QList<Account>& accounts)
{
    QStringList list;
    for (const Account& a : accounts)
        list.append(a.name);
    return list;
}

QStringList names(const QList<Contact>& contacts)
{
    QStringList list;
    for (const Contact& c : contacts)
        list.append(c.name);
    return list;
}

} // namespace

TEST_F(AccountStoreTest, StartsEmptyAndWritesOnlyTheChangedList)
{
    AccountStore store;
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_TRUE(store.contacts().isEmpty());
    EXPECT_TRUE(QDir(test::appDataRoot()).exists());

    // Surrounding white space, line breaks included, is removed before the name is stored.
    const Account acme = store.createAccount("  Acme Corp\n");
    EXPECT_EQ(acme.name, "Acme Corp");
    // Compares the exact bytes: compact JSON with its keys in alphabetical order, and an empty
    // domain list written out, not omitted.
    EXPECT_EQ(test::readFile(accountsPath()), QByteArray(R"([{"id":")") +
                                                  Json::fromUuid(acme.id).toLatin1() +
                                                  R"(","knownDomains":[],"name":"Acme Corp"}])");
    // Only accounts have changed, so the other file must not appear.
    EXPECT_FALSE(QFile::exists(contactsPath()));

    EXPECT_EQ(store.createAccount("").name, "") << "empty names are accepted";
    EXPECT_EQ(store.createAccount("Acme Corp").name, "Acme Corp") << "so are duplicates";

    // Reads back all three accounts, the empty and the duplicate name among them.
    AccountStore restarted;
    EXPECT_EQ(restarted.accounts(), store.accounts());
}

TEST_F(AccountStoreTest, PeopleLearnTheirAccountsDomains)
{
    AccountStore store;
    const Account acme = store.createAccount("Acme");
    // Created after the account, so that its own signal is not counted.
    QSignalSpy accountsSpy(&store, &AccountStore::accountsChanged);
    QSignalSpy contactsSpy(&store, &AccountStore::contactsChanged);

    // The contact keeps the address as typed, while the account learns the part after the @ in
    // lower case: "Acme.COM" becomes "acme.com".
    const Contact anna = store.createContact(" Anna ", QString("  Anna.Berg@Acme.COM \n"), acme.id);
    EXPECT_EQ(anna.name, "Anna");
    EXPECT_EQ(anna.email, "Anna.Berg@Acme.COM") << "trimmed, case kept";
    EXPECT_EQ(store.account(acme.id)->knownDomains, QStringList{"acme.com"});
    // One call changed both lists, so each signal comes once.
    EXPECT_EQ(contactsSpy.count(), 1);
    EXPECT_EQ(accountsSpy.count(), 1);
    EXPECT_TRUE(test::readFile(accountsPath()).contains("\"acme.com\""));

    // Remembered to show that a second person from the same domain does not cause a write of the
    // accounts.
    const ino_t accountsFile = inodeOf(accountsPath());
    store.createContact("Bo", QString("bo@acme.com"), acme.id);
    EXPECT_EQ(store.account(acme.id)->knownDomains, QStringList{"acme.com"});
    EXPECT_EQ(accountsSpy.count(), 1) << "a known domain changes nothing";
    EXPECT_EQ(inodeOf(accountsPath()), accountsFile);

    // An id that belongs to no account: the contact is stored with it, and no account learns
    // "else.org".
    const QUuid nowhere = QUuid::createUuid();
    const Contact stray = store.createContact("Cy", QString("cy@else.org"), nowhere);
    EXPECT_EQ(stray.accountID, nowhere) << "kept although no account has it";
    // An address of nothing but white space counts as none.
    EXPECT_EQ(store.createContact("Di", QString("   "), acme.id).email, std::nullopt);
    // Without an account there is nobody to learn "acme.io", as the unchanged list below confirms.
    EXPECT_EQ(store.createContact("Ed", QString("ed@acme.io"), std::nullopt).accountID,
              std::nullopt);
    EXPECT_EQ(store.account(acme.id)->knownDomains, QStringList{"acme.com"});
    EXPECT_EQ(accountsSpy.count(), 1);

    // Moving a person to another account teaches that one; domains are never forgotten.
    const Account globex = store.createAccount("Globex");
    // The empty name, unlike the address and the account, is not taken over.
    store.updateContact(anna.id, "", QString("anna@globex.com"), globex.id);
    EXPECT_EQ(store.contact(anna.id)->name, "Anna") << "an empty name keeps the old one";
    EXPECT_EQ(store.account(globex.id)->knownDomains, QStringList{"globex.com"});
    EXPECT_EQ(store.account(acme.id)->knownDomains, QStringList{"acme.com"});

    // Here the absent values are real changes: they clear the address and the account instead of
    // leaving them alone.
    store.updateContact(anna.id, "Anna B", std::nullopt, std::nullopt);
    const Contact updated = *store.contact(anna.id);
    EXPECT_EQ(updated.name, "Anna B");
    EXPECT_FALSE(updated.email) << "the e-mail is always replaced";
    EXPECT_FALSE(updated.accountID) << "and so is the account";

    AccountStore restarted;
    EXPECT_EQ(restarted.contacts(), store.contacts());
    EXPECT_EQ(restarted.accounts(), store.accounts());
}

TEST_F(AccountStoreTest, UnknownIdsAndBlankNamesChangeNothing)
{
    AccountStore store;
    const Account acme = store.createAccount("Acme");
    // Also makes sure that contacts.json exists, so that its inode can be compared later.
    const Contact anna = store.createContact("Anna", std::nullopt, acme.id);
    const ino_t accountsFile = inodeOf(accountsPath());
    const ino_t contactsFile = inodeOf(contactsPath());
    QSignalSpy accountsSpy(&store, &AccountStore::accountsChanged);
    QSignalSpy contactsSpy(&store, &AccountStore::contactsChanged);

    // Blank once trimmed, so the rename is ignored, although createAccount() accepts an empty
    // name.
    store.renameAccount(acme.id, " \t\n ");
    store.renameAccount(QUuid::createUuid(), "Other");
    store.updateContact(QUuid::createUuid(), "Other", std::nullopt, std::nullopt);
    store.deleteContact(QUuid::createUuid());
    EXPECT_EQ(accountsSpy.count(), 0);
    EXPECT_EQ(contactsSpy.count(), 0);
    // Same inode, so the calls above did not even rewrite the file with equal content.
    EXPECT_EQ(inodeOf(accountsPath()), accountsFile);
    EXPECT_EQ(inodeOf(contactsPath()), contactsFile);
    EXPECT_EQ(store.account(acme.id)->name, "Acme");
    EXPECT_FALSE(store.account(std::nullopt));
    EXPECT_FALSE(store.contact(QUuid::createUuid()));

    // The counterpart: a valid rename does replace the file, which shows that the inode comparison
    // can detect a write.
    store.renameAccount(acme.id, "  Acme AB ");
    EXPECT_EQ(store.account(acme.id)->name, "Acme AB");
    EXPECT_NE(inodeOf(accountsPath()), accountsFile);
    store.deleteContact(anna.id);
    EXPECT_TRUE(store.contacts().isEmpty());
    // Deleting the last person leaves an empty array, not a missing file.
    EXPECT_EQ(test::readFile(contactsPath()), "[]");
}

TEST_F(AccountStoreTest, DeletingAnAccountDetachesOrDeletesItsPeople)
{
    AccountStore store;
    const Account acme = store.createAccount("Acme");
    const Account other = store.createAccount("Other");
    // A and C belong to Acme, B to the other account and D to none, so each deletion has people it
    // must leave alone.
    const Contact a = store.createContact("A", std::nullopt, acme.id);
    const Contact b = store.createContact("B", std::nullopt, other.id);
    const Contact c = store.createContact("C", std::nullopt, acme.id);
    const Contact d = store.createContact("D", std::nullopt, std::nullopt);

    {
        AccountStore copy;
        // With true the people are kept and only lose their account, so the list of deleted
        // contacts is empty.
        EXPECT_EQ(copy.deleteAccount(acme.id, true), QList<QUuid>());
        EXPECT_EQ(names(copy.accounts()), QStringList{"Other"});
        EXPECT_EQ(names(copy.contacts()), QStringList({"A", "B", "C", "D"}));
        EXPECT_FALSE(copy.contact(a.id)->accountID);
        EXPECT_FALSE(copy.contact(c.id)->accountID);
        // Someone in a different account is not detached.
        EXPECT_EQ(copy.contact(b.id)->accountID, other.id);
    }
    AccountStore detached;
    EXPECT_FALSE(detached.contact(a.id)->accountID) << "both files were rewritten";

    QSignalSpy accountsSpy(&store, &AccountStore::accountsChanged);
    QSignalSpy contactsSpy(&store, &AccountStore::contactsChanged);
    // `store` still has its own lists from before `copy` changed the files, so both accounts are
    // there to delete. With false the people go too, and their ids are returned in stored order.
    EXPECT_EQ(store.deleteAccount(other.id, false), QList<QUuid>{b.id});
    EXPECT_EQ(store.deleteAccount(acme.id, false), QList<QUuid>({a.id, c.id}));
    EXPECT_TRUE(store.accounts().isEmpty());
    EXPECT_EQ(names(store.contacts()), QStringList{"D"});
    EXPECT_EQ(store.contact(d.id)->accountID, std::nullopt);
    // Two deletions, each of which changed both lists.
    EXPECT_EQ(accountsSpy.count(), 2);
    EXPECT_EQ(contactsSpy.count(), 2);
    // The files now hold what `store` saved last, in place of what `copy` wrote.
    EXPECT_EQ(names(AccountStore().contacts()), QStringList{"D"});
}

TEST_F(AccountStoreTest, SuggestionsRankEqualBeforeContainedInStoredOrder)
{
    AccountStore store;
    // The stored order matters, because it decides between names that match equally well.
    for (const char* name : {"Acme Labs", "Globex", "Acme Corporation", "ACME, Inc", "Acme & Co",
                             "Acmeworks", "Inc.", "Åcme"})
        store.createAccount(QString::fromUtf8(name));

    // Keys: "acme labs", "globex", "acme" (three times), "acmeworks", "" and "cme".
    const struct
    {
        // Compared by key, and containment counts in both directions: "acme" finds "acme labs",
        // which contains it, and "cme", which it contains. An empty key matches nothing, so "Inc."
        // neither finds anything nor is found, although an empty text is contained in every other.
        const char* query;
        // Applied after the ranking; zero gives an empty list.
        int limit;
        // Equal keys come first, then contained ones, each group in stored order. For "cme" that
        // puts "Åcme" at the front although it was stored last.
        QStringList expected;
    } cases[] = {
        {"acme",
         10,
         {"Acme Corporation", "ACME, Inc", "Acme & Co", "Acme Labs", "Acmeworks", "Åcme"}},
        {"Acme Corp.", 2, {"Acme Corporation", "ACME, Inc"}},
        {"acme labs sweden",
         10,
         {"Acme Labs", "Acme Corporation", "ACME, Inc", "Acme & Co", "Åcme"}},
        {"cme",
         10,
         {"Åcme", "Acme Labs", "Acme Corporation", "ACME, Inc", "Acme & Co", "Acmeworks"}},
        {"globex incorporated", 10, {"Globex"}},
        {"Inc.", 10, {}},
        {"  ", 10, {}},
        {"acme", 0, {}},
        {"initech", 10, {}},
    };
    // Decoded as UTF-8 because the names contain letters outside ASCII.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(store.suggestedAccounts(QString::fromUtf8(c.query), c.limit)), c.expected);
    }
}

TEST_F(AccountStoreTest, PeopleAreSuggestedByNameWithinAnAccount)
{
    AccountStore store;
    const Account acme = store.createAccount("Acme");
    const Account other = store.createAccount("Other");
    store.createContact("Anna Berg", QString("zed@acme.com"), acme.id);
    store.createContact("Anna", std::nullopt, other.id);
    store.createContact("Annabel", std::nullopt, std::nullopt);
    // Only the address contains "anna", so this person must not turn up below.
    store.createContact("Bo", QString("anna@acme.com"), acme.id);

    // "Anna" is equal to the query and moves ahead of "Anna Berg", which was stored before it.
    EXPECT_EQ(names(store.suggestedContacts("anna", std::nullopt, 10)),
              QStringList({"Anna", "Anna Berg", "Annabel"}));
    EXPECT_EQ(names(store.suggestedContacts("anna", acme.id, 10)), QStringList{"Anna Berg"})
        << "other accounts, people without one and e-mails do not count";
    // "zed" occurs only in an address, and addresses are not searched.
    EXPECT_EQ(names(store.suggestedContacts("zed", std::nullopt, 10)), QStringList());
    // A limit of one still gives the best match and not the first one stored, so the list is
    // ranked before it is cut.
    EXPECT_EQ(names(store.suggestedContacts("anna", std::nullopt, 1)), QStringList{"Anna"});
}

TEST(AccountStoreKeys, NormalizeAndDomain)
{
    const struct
    {
        // Letters outside ASCII are dropped, but only after lower-casing: "İ" becomes "i" with a
        // combining dot, and just the dot goes, which leaves "istanbul". Punctuation vanishes
        // without splitting a word, so "Co-op" turns into "coop" and does not lose its "Co" as a
        // company suffix. Runs of white space, the no-break space included, shrink to one space.
        const char* name;
        // Empty when the name consists of company suffixes alone. "AB" is not among the suffixes
        // and stays.
        const char* key;
    } keys[] = {
        {"Acme Corp.", "acme"},       {"ACME, Inc", "acme"},
        {"Acme & Co", "acme"},        {"  Acme\t\n Labs  ", "acme labs"},
        {"Coca-Cola Co", "cocacola"}, {"Incorporated Ltd LLC Limited", ""},
        {"Smörgås AB", "smrgs ab"},   {"Acme\u00a0\u2003Labs", "acme labs"},
        {"İstanbul Ltd", "istanbul"}, {"Co-op Corp", "coop"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(AccountStore::normalize(QString::fromUtf8(k.name)), QString::fromUtf8(k.key));
    }

    const struct
    {
        // A domain needs exactly one @ with text on both sides; all other forms give none.
        const char* email;
        std::optional<QString> domain;
    } domains[] = {
        {"Anna@Acme.COM", "acme.com"}, {"a@@b.com", std::nullopt}, {"a@b@c", std::nullopt},
        {"@b.com", std::nullopt},      {"a@", std::nullopt},       {"plain", std::nullopt},
        {"a@b.com@", std::nullopt},    {"@a@b.com", std::nullopt},
    };
    for (const auto& d : domains) {
        SCOPED_TRACE(d.email);
        EXPECT_EQ(AccountStore::domain(d.email), d.domain);
    }
}

TEST_F(AccountStoreTest, AnUnreadableFileEmptiesOnlyItsListAndIsSetAside)
{
    // Carries a key the store does not know, which must not make the file unreadable.
    const QByteArray goodAccounts =
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"Acme","knownDomains":["acme.com"],"x":1}])";
    // A lower-case id and an unknown null value are accepted as well.
    const QByteArray goodContacts =
        R"([{"id":"b8a3c9d0-0000-4000-8000-000000000001","name":"Anna","extra":null}])";
    // Each case breaks exactly one of the two files and leaves the other good, so that the damage
    // can be seen to stay in its own list.
    const struct
    {
        const char* why;
        QByteArray accounts;
        QByteArray contacts;
    } cases[] = {
        {"contact without name", goodAccounts,
         R"([{"id":"B8A3C9D0-0000-4000-8000-000000000001","name":"A"},{"id":"B8A3C9D0-0000-4000-8000-000000000002"}])"},
        {"not JSON", "{[", goodContacts},
        {"truncated", goodAccounts.left(40), goodContacts},
        {"empty file", "", goodContacts},
        {"an object, not an array", R"({"id":"x"})", goodContacts},
        {"braced UUID",
         R"([{"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}","name":"A","knownDomains":[]}])",
         goodContacts},
        {"domain not a string",
         R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"A","knownDomains":[1]}])",
         goodContacts},
        {"knownDomains missing", R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"A"}])",
         goodContacts},
        {"e-mail a number", goodAccounts,
         R"([{"id":"B8A3C9D0-0000-4000-8000-000000000001","name":"A","email":5}])"},
        {"account id malformed", goodAccounts,
         R"([{"id":"B8A3C9D0-0000-4000-8000-000000000001","name":"A","accountID":"nope"}])"},
        {"element not an object", goodAccounts, R"([1])"},
        {"binary", QByteArray("\x00\xff\xfe\x01", 4), goodContacts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears what the previous case set aside; otherwise the count of such files would be
        // wrong.
        QDir(test::appDataRoot()).removeRecursively();
        test::writeFile(accountsPath(), c.accounts);
        test::writeFile(contactsPath(), c.contacts);
        // The broken file is found by comparison: if the accounts differ from the good text it is
        // them, otherwise the contacts.
        const bool accountsBroken = c.accounts != goodAccounts;
        const QByteArray& broken = accountsBroken ? c.accounts : c.contacts;
        const QString brokenName = accountsBroken ? "accounts.json" : "contacts.json";

        AccountStore store;
        // One bad element empties the whole list: in the first case the contact "A" is fine by
        // itself, but it is not loaded either.
        EXPECT_EQ(store.accounts().size(), accountsBroken ? 0 : 1);
        EXPECT_EQ(store.contacts().size(), accountsBroken ? 1 : 0);
        if (!accountsBroken) {
            EXPECT_EQ(store.accounts().first().knownDomains, QStringList{"acme.com"});
        } else {
            EXPECT_EQ(store.contacts().first().name, "Anna");
            EXPECT_FALSE(store.contacts().first().email);
            EXPECT_FALSE(store.contacts().first().accountID);
        }

        // The next change of the broken list moves the file aside before writing.
        if (accountsBroken)
            store.createAccount("New");
        else
            store.createContact("New", std::nullopt, std::nullopt);
        // Loading alone emptied the list in memory; this looks at the folder after the first
        // change.
        const QStringList aside = asideFiles(brokenName);
        ASSERT_EQ(aside.size(), 1);
        // The suffix is eight digits, a hyphen and six digits. The anchors at both ends rule out
        // anything else in the name.
        EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(brokenName) +
                                       "\\.unreadable-\\d{8}-\\d{6}$")
                        .match(aside.first())
                        .hasMatch())
            << aside.first().toStdString();
        // The old content survives byte for byte, so the user can still recover it.
        EXPECT_EQ(test::readFile(test::appDataRoot() + "/" + aside.first()), broken);
        // The new file holds just the entry created above.
        EXPECT_EQ(Json::parseArray(test::readFile(test::appDataRoot() + "/" + brokenName)).size(),
                  1);

        // Once set aside, later writes just replace the new file.
        if (accountsBroken)
            store.createAccount("Newer");
        else
            store.createContact("Newer", std::nullopt, std::nullopt);
        // Still one, so the second write did not set aside the store's own good file.
        EXPECT_EQ(asideFiles(brokenName).size(), 1);
    }
}

TEST_F(AccountStoreTest, PeopleWithoutOptionalsAreWrittenWithoutThem)
{
    // The null address is accepted and read as no address.
    test::writeFile(
        contactsPath(),
        R"([{"id":"b8a3c9d0-0000-4000-8000-000000000001","name":"Anna","email":null}])");
    AccountStore store;
    ASSERT_EQ(store.contacts().size(), 1);
    EXPECT_FALSE(store.contacts().first().email);
    // A change writes the whole list, so Anna's entry is rewritten along with the new one.
    store.createContact("Bo", std::nullopt, std::nullopt);
    const QJsonArray written = Json::parseArray(test::readFile(contactsPath()));
    // The id comes back in upper case, and the absent address and account are left out instead of
    // being written as null.
    EXPECT_EQ(written[0].toObject(),
              QJsonObject({{"id", "B8A3C9D0-0000-4000-8000-000000000001"}, {"name", "Anna"}}));
    EXPECT_TRUE(asideFiles("contacts.json").isEmpty()) << "a readable file is not set aside";
}

TEST_F(AccountStoreTest, AFailedSaveKeepsTheChangeForTheNextSave)
{
    // Loaded before the folder is put in place, so the store starts from an absent file and only
    // the save runs into the obstacle.
    AccountStore store;
    // A folder in the file's place makes the atomic replacement fail.
    ASSERT_TRUE(QDir().mkpath(accountsPath()));
    store.createAccount("First");
    // The failed save does not take the account back out of memory.
    EXPECT_EQ(names(store.accounts()), QStringList{"First"});
    // With the obstacle gone, the next save can go through.
    ASSERT_TRUE(QDir(accountsPath()).removeRecursively());

    store.createAccount("Second");
    // Each save writes the full list, which is how the account from the failed save reaches the
    // file together with the second one.
    EXPECT_EQ(names(AccountStore().accounts()), QStringList({"First", "Second"}));
}

// A link to nothing is what the user had there, not an absent file: set aside, never followed.
TEST_F(AccountStoreTest, ALinkToNothingIsSetAsideNotReplaced)
{
    // SetUp removed this folder, and the links need it before a store exists to create it.
    QDir().mkpath(test::appDataRoot());
    // Neither this file nor its folder is created, so both links point to nothing.
    const QString target = test::testRoot() + "/elsewhere/accounts.json";
    for (const QString& path : {accountsPath(), contactsPath()})
        ASSERT_TRUE(QFile::link(target, path));

    AccountStore store;
    // A link that cannot be read gives an empty list, like an absent file; the difference shows at
    // the next save.
    EXPECT_TRUE(store.accounts().isEmpty());
    store.createAccount("New");
    store.createContact("Anna", std::nullopt, std::nullopt);

    for (const QString& name : {QString("accounts.json"), QString("contacts.json")}) {
        SCOPED_TRACE(name.toStdString());
        // Qt lists links with a missing target under the System filter, so asideFiles() would not
        // find them.
        const QStringList aside =
            QDir(test::appDataRoot()).entryList({name + ".unreadable-*"}, QDir::System);
        ASSERT_EQ(aside.size(), 1);
        // The link itself was renamed and still points to the same place.
        EXPECT_EQ(QFileInfo(test::appDataRoot() + "/" + aside.first()).symLinkTarget(), target);
        const QFileInfo written(test::appDataRoot() + "/" + name);
        // A regular file has taken the link's old name and holds the one new entry.
        EXPECT_FALSE(written.isSymLink());
        EXPECT_EQ(Json::parseArray(test::readFile(written.filePath())).size(), 1);
    }
    EXPECT_FALSE(QFile::exists(target)) << "the link was never followed";
}
