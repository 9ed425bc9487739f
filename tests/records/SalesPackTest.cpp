/*
 * Checks how SalesPack::isEnabled() weighs a stored choice against a stored role. The table test
 * writes each pair of values through store() and compares the answer. The last two tests work
 * together: one writes a false and flushes it, then starts the other in a new process to read it
 * back. They all go through the same two preference keys.
 */
#include "records/SalesPack.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillmere;

namespace {

void store(const std::optional<QVariant>& choice, const std::optional<QString>& role)
{
    // Both keys go first, so a nullopt argument leaves its key absent instead of holding the
    // previous case's value.
    Preferences::remove(SalesPack::enabledKey);
    Preferences::remove(SalesPack::userRoleKey);
    if (choice) {
        // The stored type matters: 1 counts as a choice while "yes" does not, so each variant
        // keeps its own type on the way in.
        if (choice->typeId() == QMetaType::Bool)
            Preferences::setBool(SalesPack::enabledKey, choice->toBool());
        else if (choice->typeId() == QMetaType::Int)
            Preferences::setInt(SalesPack::enabledKey, choice->toInt());
        else
            Preferences::setString(SalesPack::enabledKey, choice->toString());
    }
    if (role)
        Preferences::setString(SalesPack::userRoleKey, *role);
}

} // namespace

TEST(SalesPack, StoredChoiceWinsElseTheRoleDecides)
{
    const std::optional<QVariant> none;
    const struct
    {
        std::optional<QVariant> choice;
        std::optional<QString> role;
        bool expected;
    } cases[] = {
        {none, "Sales (account executive, SDR)", true},
        {none, "Account management or customer success", true},
        {none, "Product management", false},
        {none, "Founder or executive", false},
        {none, "sales (account executive, SDR)", false},
        {none, "account management", false},
        {none, std::nullopt, false},
        {QVariant(false), "Sales (account executive, SDR)", false},
        {QVariant(true), "Founder or executive", true},
        {QVariant(true), std::nullopt, true},
        {QVariant(1), "Product management", true},
        {QVariant(0), "Sales", false},
        {QVariant("false"), "Sales", false}, // how INI reads back a stored false
        {QVariant("yes"), "Sales", true},    // a string is not a choice: the role decides
        {QVariant("yes"), "Product management", false},
        {QVariant(2), "Product management", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.choice.value_or(QVariant("<none>")).toString() + " / " +
                                c.role.value_or("<none>")));
        store(c.choice, c.role);
        EXPECT_EQ(SalesPack::isEnabled(), c.expected);
    }
}

TEST(SalesPack, AStoredFalseSurvivesARestart)
{
    store(QVariant(false), QStringLiteral("Sales (account executive, SDR)"));
    // The child process sees only what has reached storage, so the flush must come before it
    // starts.
    Preferences::sync();
    QString output;
    EXPECT_EQ(test::runInFreshProcess("SalesPackFreshProcess.*", &output), 0) << qPrintable(output);
    // Exit code 0 also results when the filter matches nothing or the test is skipped, hence the
    // check for one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << qPrintable(output);
}

TEST(SalesPackFreshProcess, ReadsTheStoredFalse)
{
    if (!test::isFreshProcess())
        GTEST_SKIP() << "runs inside AStoredFalseSurvivesARestart";
    EXPECT_FALSE(SalesPack::isEnabled());
    // An absent role would also give false above, so this shows that the child really reads the
    // parent's values.
    EXPECT_EQ(Preferences::stringValue(SalesPack::userRoleKey), "Sales (account executive, SDR)");
}
