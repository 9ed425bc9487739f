#include "ui/accounts/TagSheetLogic.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

namespace L = TagSheetLogic;

TEST(TagSheetLogic, BoxAndCreateRow)
{
    EXPECT_FALSE(L::suggestionBoxVisible(false, "  \t"));
    EXPECT_TRUE(L::suggestionBoxVisible(false, "\n")) << "a line break counts as text";
    EXPECT_TRUE(L::suggestionBoxVisible(false, "acme"));
    EXPECT_FALSE(L::suggestionBoxVisible(true, "acme"));
    EXPECT_EQ(L::createRowText(" acme \n"), "Create new: \"acme\"");
    EXPECT_EQ(L::createRowText("\n"), "Create new: \"\"");
    EXPECT_EQ(L::createName("\n"), std::nullopt);
    EXPECT_EQ(L::createName(" Inc. "), "Inc.");
}

TEST(TagSheetLogic, CurrentTagComesFromTheMeetingOrThePendingTag)
{
    CallSession meeting;
    meeting.id = QUuid::createUuid();
    meeting.contactID = QUuid::createUuid();
    const QUuid pendingAccount = QUuid::createUuid();

    const L::Tag pending = L::currentTag(std::nullopt, {meeting}, pendingAccount, std::nullopt);
    EXPECT_EQ(pending.accountID, pendingAccount);
    EXPECT_FALSE(pending.contactID);
    const L::Tag ofMeeting = L::currentTag(meeting.id, {meeting}, pendingAccount, std::nullopt);
    EXPECT_FALSE(ofMeeting.accountID);
    EXPECT_EQ(ofMeeting.contactID, meeting.contactID);
    EXPECT_TRUE(L::removeTagVisible(ofMeeting));
    const L::Tag missing = L::currentTag(QUuid::createUuid(), {meeting}, pendingAccount, {});
    EXPECT_FALSE(L::removeTagVisible(missing));
}

TEST(TagSheetLogic, ReselectsAfterADeletion)
{
    const Account acme{QUuid::createUuid(), "Acme", {}};
    const Contact ann{QUuid::createUuid(), "Ann", {}, acme.id};
    Contact annNow = ann;
    annNow.accountID.reset();
    const auto none = [](const QUuid&) -> std::optional<Account> { return std::nullopt; };
    const auto keptAccount = [&](const QUuid&) -> std::optional<Account> { return acme; };
    const auto gonePerson = [](const QUuid&) -> std::optional<Contact> { return std::nullopt; };
    const auto keptPerson = [&](const QUuid&) -> std::optional<Contact> { return annNow; };

    const L::Selection both{acme, ann};
    L::Selection next = L::reselectAfterDeletion(both, none, gonePerson);
    EXPECT_FALSE(next.account);
    EXPECT_FALSE(next.contact);
    next = L::reselectAfterDeletion(both, none, keptPerson);
    EXPECT_FALSE(next.account);
    ASSERT_TRUE(next.contact);
    EXPECT_FALSE(next.contact->accountID) << "the directory's current record";
    next = L::reselectAfterDeletion(both, keptAccount, keptPerson);
    EXPECT_EQ(next.account, acme);
}

} // namespace
} // namespace quillmere
