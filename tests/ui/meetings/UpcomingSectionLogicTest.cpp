#include "ui/meetings/UpcomingSectionLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
namespace U = UpcomingSectionLogic;

namespace {

Account account(const char* name)
{
    Account a;
    a.id = QUuid::createUuid();
    a.name = QString::fromUtf8(name);
    return a;
}

Contact contact(const char* name)
{
    Contact c;
    c.id = QUuid::createUuid();
    c.name = QString::fromUtf8(name);
    return c;
}

TEST(UpcomingSectionLogic, FormFollowsAccessAndTheList)
{
    EXPECT_EQ(U::formFor(false, false), U::Form::connect);
    EXPECT_EQ(U::formFor(false, true), U::Form::connect);
    EXPECT_EQ(U::formFor(true, true), U::Form::cards);
    EXPECT_EQ(U::formFor(true, false), U::Form::absent);
}

TEST(UpcomingSectionLogic, CardNamesSymbolsAndPastCallTexts)
{
    const Account acme = account("Acme");
    const Contact ann = contact("Ann Lee");
    const Contact zoe = contact("Zoe");
    const struct
    {
        const char* why;
        std::optional<Account> account;
        std::optional<Contact> contact;
        const char* name;
        const char* symbol;
    } cases[] = {
        {"both: the company's name and icon", acme, ann, "Acme", "building.2"},
        {"company only", acme, std::nullopt, "Acme", "building.2"},
        {"person only", std::nullopt, zoe, "Zoe", "person"},
        {"neither", std::nullopt, std::nullopt, "Event title", "person"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const UpcomingMeeting meeting{"id", "Event title", {}, c.account, c.contact};
        EXPECT_EQ(U::cardName(meeting), QString::fromUtf8(c.name));
        EXPECT_EQ(U::cardSymbol(meeting), QString::fromUtf8(c.symbol));
    }

    EXPECT_EQ(U::pastCallsText(0), "");
    EXPECT_EQ(U::pastCallsText(1), "1 past call");
    EXPECT_EQ(U::pastCallsText(2), "2 past calls");
}

} // namespace
