/*
 * Checks the text, filter, sort and count helpers behind the accounts and people lists by calling
 * them directly, with no view on screen. The filter tests compare names in order, so they cover
 * the sorting as well as the matching. The incremental search and the tag index are compared with
 * a second way to the same answer: a search from scratch for the one, the model's priorSessions
 * for the other. Both draw random input from a fixed seed, so a failure comes back on the next
 * run.
 */
#include "ui/accounts/AccountsLogic.h"

#include "AccountsTestSupport.h"
#include "ui/accounts/DirectorySearch.h"

#include <QRandomGenerator>

#include <vector>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

namespace L = AccountsLogic;
using test::names;

// Each call draws a new id, so accounts with equal names can still be told apart, which the sort
// test relies on.
Account account(const QString& name)
{
    return {QUuid::createUuid(), name, {}};
}

Contact person(const QString& name, std::optional<QString> email = std::nullopt,
               std::optional<QUuid> accountID = std::nullopt)
{
    return {QUuid::createUuid(), name, std::move(email), accountID};
}

class AccountsLogicTest : public ::testing::Test
{
protected:
    // The expected dates, such as "Mar 5, 2026", are in US English form. The default locale holds
    // for the whole process, not per test, and stays set for suites that run later.
    static void SetUpTestSuite()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

TEST_F(AccountsLogicTest, TrimsOnlySpacesAndTabs)
{
    EXPECT_EQ(L::trimSpacesTabs(" \t acme \t"), "acme");
    EXPECT_EQ(L::trimSpacesTabs("\nacme\n"), "\nacme\n");
    EXPECT_EQ(L::trimSpacesTabs("   "), "");
    // Lower-casing reaches beyond ASCII, but the accent stays: É becomes é, not e.
    EXPECT_EQ(L::normaliseQuery("  ÉCOLE Acme "), "école acme");
}

TEST_F(AccountsLogicTest, FiltersAccountsByOwnNameOrTheirPeoplesNames)
{
    const Account acme = account("Acme Inc");
    const Account globex = account("Globex");
    const Account ecole = account("École");
    const QList<Account> accounts{acme, globex, ecole};
    const QList<Contact> contacts{person("Hank Scorpio", "ceo@cypress.example", globex.id),
                                  person("Ann", std::nullopt, std::nullopt)};
    // Expected names stand in list order. École comes between Acme Inc and Globex although É has a
    // higher character code than G, so a sort by code would fail here.
    const struct
    {
        const char* query;
        QStringList expected;
    } cases[] = {
        {" acme ", {"Acme Inc"}},
        {"", {"Acme Inc", "École", "Globex"}},
        {" \t ", {"Acme Inc", "École", "Globex"}},
        {"SCORP", {"Globex"}}, // by a person's name
        {"cypress", {}},       // never by an e-mail
        {"ecole", {}},         // no folding of diacritics
        {"éco", {"École"}},
        {"ann", {}}, // a person without an account lists nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(L::filterAccounts(accounts, contacts, QString::fromUtf8(c.query))),
                  c.expected);
    }
}

TEST_F(AccountsLogicTest, FiltersPeopleByNameEmailOrExistingAccount)
{
    const Account globex = account("Globex");
    // An id that no account in the list has: Ann must still be found by her own name, with no
    // company to match.
    const QUuid goneAccount = QUuid::createUuid();
    const QList<Account> accounts{globex};
    // Hank's own name and e-mail lack "globex", so that query reaches him through his account; Bea
    // has no account and is found by her address.
    const QList<Contact> contacts{person("Hank", "hank@cypress.example", globex.id),
                                  person("Ann", std::nullopt, goneAccount),
                                  person("Bea", "bea@GLOBEX.example", std::nullopt)};
    const struct
    {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"globex", {"Bea", "Hank"}}, // account name, and an e-mail in any case
        {"cypress", {"Hank"}},
        {"an", {"Ann", "Hank"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(L::filterPeople(contacts, accounts, QString::fromUtf8(c.query))),
                  c.expected);
    }
}

TEST_F(AccountsLogicTest, SortsStablyByNameIgnoringCase)
{
    QList<Account> accounts;
    // The three spellings of Acme are equal without case, and two are identical, so names alone
    // can't prove the order. The ids can: creation positions 3, 4 and 5 must come out as 0, 1 and
    // 2.
    for (const char* name : {"anna", "Bob", "alice", "Acme", "acme", "Acme"})
        accounts << account(QString::fromUtf8(name));
    const QList<Account> sorted = L::sortedByName(accounts);
    EXPECT_EQ(names(sorted), (QStringList{"Acme", "acme", "Acme", "alice", "anna", "Bob"}));
    // Equal names keep the order of creation.
    EXPECT_EQ(sorted[0].id, accounts[3].id);
    EXPECT_EQ(sorted[1].id, accounts[4].id);
    EXPECT_EQ(sorted[2].id, accounts[5].id);
}

TEST_F(AccountsLogicTest, RowTexts)
{
    EXPECT_EQ(L::accountDetail(1, 1), "1 person \u00b7 1 meeting");
    EXPECT_EQ(L::accountDetail(0, 0), "0 people \u00b7 0 meetings");
    EXPECT_EQ(L::accountDetail(12345, 2), "12345 people \u00b7 2 meetings");
    // A missing company or e-mail takes its separator with it, while the meeting count stays even
    // at 0.
    EXPECT_EQ(L::personDetail(QString("Acme"), QString("a@acme.example"), 3),
              "Acme \u00b7 a@acme.example \u00b7 3 meetings");
    EXPECT_EQ(L::personDetail(std::nullopt, QString("a@acme.example"), 1),
              "a@acme.example \u00b7 1 meeting");
    EXPECT_EQ(L::personDetail(std::nullopt, std::nullopt, 0), "0 meetings");
    EXPECT_EQ(L::lastCallText(test::thursdayMorning), "Last Mar 5, 2026");
    EXPECT_EQ(L::lastCallText(std::nullopt), std::nullopt);

    // The first flag picks the wording for people, the second says the directory itself is empty.
    // The query is quoted as typed, outer spaces included, and an empty directory wins over a
    // query that finds nothing.
    EXPECT_EQ(L::emptyListText(false, false, " zz "), "No accounts match \u201c zz \u201d.");
    EXPECT_EQ(L::emptyListText(true, false, "zz"), "No people match \u201czz\u201d.");
    EXPECT_EQ(L::emptyListText(false, true, "zz"),
              "No accounts yet. Click New account, or tag a meeting with \u201cTag this "
              "call\u201d.");
    EXPECT_EQ(L::emptyListText(true, true, ""),
              "No people yet. Click New person, or tag a meeting with \u201cTag this call\u201d.");
}

// Row lists compared as vectors: Qt's own list comparison hands memcmp the null data of an empty
// list, which the sanitizer build stops on.
std::vector<qsizetype> rows(const QList<qsizetype>& list)
{
    return {list.begin(), list.end()};
}

// A keystroke filters only the previous matches when the query extends the previous one; typing,
// deleting back and pasting must still find exactly what a search from scratch finds.
TEST_F(AccountsLogicTest, SearchingOnFromThePreviousQueryFindsWhatAFreshSearchFinds)
{
    const QList<QStringList> keys{{"acme inc", "ann lee"},
                                  {"globex", "hank scorpio"},
                                  {"ann", "ann@acme.example"},
                                  {"bea", "bea@globex.example", "globex"},
                                  {"line\nbreak"},
                                  {"école"}};
    const auto fresh = [&keys](const QString& query) {
        DirectorySearch search;
        search.setKeys(keys);
        return rows(search.filter(query));
    };
    EXPECT_EQ(fresh("ann"), (std::vector<qsizetype>{0, 2}));
    EXPECT_EQ(fresh(" GLOBEX\t"), (std::vector<qsizetype>{1, 3}));

    DirectorySearch typing;
    typing.setKeys(keys);
    // All steps go through the same search object, so each one starts from what the step before
    // left behind. From "ann" to "ann l" the matches shrink from rows 0 and 2 to row 0; back at
    // "ann", row 2 must return.
    const char* const steps[] = {
        "a",      "an",  "ann",  "ann ",   "ann l",        "ann", "an",
        "a",      "",                                           // typed, then deleted back
        "globex", "bex", "x",    "xample", "acme.example", "a", // pasted over, or cut to a part
        "ac",     "acm", "bacm", "cm",                          // grown at the front, not the end
        " ",      "  e", "E",    "\n",     "e\nb",         "é",   "éc", // spaces, case, line breaks
    };
    for (const char* step : steps) {
        const QString query = QString::fromUtf8(step);
        SCOPED_TRACE(step);
        EXPECT_EQ(rows(typing.filter(query)), fresh(query));
    }

    // Random edits over the letters of the keys.
    const QString letters = QStringLiteral("acenlx .@");
    QRandomGenerator random(29);
    QString query;
    for (int i = 0; i < 400; ++i) {
        // One time in three a letter goes, otherwise one is put in at a random place, end
        // included. bounded() excludes its limit, hence the + 1 on insertion; an empty query has
        // nothing to remove.
        if (!query.isEmpty() && random.bounded(3) == 0)
            query.remove(int(random.bounded(query.size())), 1);
        else
            query.insert(int(random.bounded(query.size() + 1)),
                         letters[int(random.bounded(letters.size()))]);
        SCOPED_TRACE(query.toStdString());
        ASSERT_EQ(rows(typing.filter(query)), fresh(query));
    }

    // New keys forget the previous matches: their positions mean other rows now.
    typing.filter(QStringLiteral("glob"));
    typing.setKeys({{"zeta"}, {"globe"}, {"globex"}});
    // "glob" matched old rows 1 and 3. Narrowing those for "globe" would miss new row 2 and look
    // for a row 3 that no longer exists.
    EXPECT_EQ(rows(typing.filter(QStringLiteral("globe"))), (std::vector<qsizetype>{1, 2}));
}

class TagIndexTest : public test::MeetingsFixture
{
};

// The rows count with one pass over the meetings; they must agree with the model's own lookup.
TEST_F(TagIndexTest, AgreesWithTheModelsPriorSessions)
{
    auto model = makeScreenModel();
    const QList<QUuid> accounts{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    const QList<QUuid> people{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    QRandomGenerator random(29);
    QList<CallSession> sessions;
    for (int i = 0; i < 60; ++i) {
        const auto pick = [&random](const QList<QUuid>& ids) -> std::optional<QUuid> {
            // With three ids the index runs from 0 to 3, and 3 stands for no tag, so a meeting can
            // get both tags, one or neither.
            const int index = int(random.bounded(ids.size() + 1));
            return index == ids.size() ? std::nullopt : std::optional<QUuid>(ids[index]);
        };
        // Few distinct times, so equal starts occur.
        sessions << test::taggedMeeting(QString::number(i),
                                        test::thursdayMorning + 3600.0 * random.bounded(8),
                                        pick(accounts), pick(people));
    }
    model->setCallSessions(sessions);
    const L::MeetingTagIndex index = L::buildTagIndex(model->callSessions());
    for (const QUuid& id : accounts) {
        const QList<CallSession> prior = model->priorSessions(id, std::nullopt, std::nullopt);
        EXPECT_EQ(index.account(id).count, prior.size());
        if (!prior.isEmpty()) {
            // priorSessions is expected newest first, so its first entry has the latest start;
            // with no meetings there is no start to compare.
            EXPECT_EQ(index.account(id).newestStartedAt, prior.first().startedAt);
        }
    }
    for (const QUuid& id : people) {
        const QList<CallSession> prior = model->priorSessions(std::nullopt, id, std::nullopt);
        EXPECT_EQ(index.contact(id).count, prior.size());
        if (!prior.isEmpty()) {
            EXPECT_EQ(index.contact(id).newestStartedAt, prior.first().startedAt);
        }
    }
    // An id that no meeting carries counts as 0 rather than failing.
    EXPECT_EQ(index.account(QUuid::createUuid()).count, 0);
}

} // namespace
} // namespace quillmere
