/*
 * Checks how the evaluation settings are read from optional raw text: numbers, a pair of integers
 * and on/off switches. Each parser is called directly with the text or with nothing for an unset
 * variable, and unusable text yields no number or the default pair, while a switch stays on.
 */
#include "knowledge/EvalSettings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace quillmere;

namespace {
std::optional<QByteArray> value(const char* text)
{
    return text ? std::optional<QByteArray>(QByteArray(text)) : std::nullopt;
}
} // namespace

TEST(EvalSettings, NumbersAreWholeCLocaleValues)
{
    // Under a decimal-comma locale the C library would read "0,75"; the settings never do.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const struct
    {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"0.75", 0.75}, {"+0.2", 0.2}, {"-1e-1", -0.1}, {"0x1p-1", 0.5}, {"2", 2.0},
        {" 0.75", {}},  {"0.75 ", {}}, {"0.75x", {}},   {"0,75", {}},    {"", {}},
        {nullptr, {}},  {"\t1", {}},   {"abc", {}},     {".5", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(EvalSettings::parseNumber(value(c.text)), c.number);
    }
    // Checked outside the table because NaN is unequal even to itself, so EXPECT_EQ could not
    // confirm it.
    const auto infinite = EvalSettings::parseNumber(value("inf"));
    ASSERT_TRUE(infinite);
    EXPECT_TRUE(std::isinf(*infinite));
    const auto notANumber = EvalSettings::parseNumber(value("nan"));
    ASSERT_TRUE(notANumber);
    EXPECT_TRUE(std::isnan(*notANumber));
    // The locale belongs to the whole process, so later tests would inherit the decimal comma.
    std::setlocale(LC_ALL, "C");
}

TEST(EvalSettings, SelectionNeedsExactlyTwoIntegers)
{
    const struct
    {
        const char* text;
        PassageSelection selection;
    } cases[] = {
        {nullptr, {0, 8}},
        {"3,8", {3, 8}},
        {"3,,8", {3, 8}},
        {"3,8,x", {3, 8}},
        {"3, 8", {0, 8}},
        {"3,8,9", {0, 8}},
        {"+3,-2", {3, -2}},
        {",5,12,", {5, 12}},
        {"3,99999999999999999999", {0, 8}},
        {"-9223372036854775808,9223372036854775807", {INT64_MIN, INT64_MAX}},
        {"3.0,8", {0, 8}},
        {"", {0, 8}},
        {"+,3,8", {3, 8}},
    };
    // Pieces that are no integer are dropped before counting: "3,8,x" leaves two and is taken,
    // while "3, 8" leaves only 3 and falls back to {0, 8}, as does a number too large for 64 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(EvalSettings::parseSelection(value(c.text)), c.selection);
    }
}

TEST(EvalSettings, SwitchesAreOffOnlyForZero)
{
    // Only the exact text "0" switches off; "00" and " 0" do not.
    EXPECT_FALSE(EvalSettings::parseSwitch(value("0")));
    for (const char* on : {"00", "", "1", "false", " 0"})
        EXPECT_TRUE(EvalSettings::parseSwitch(value(on))) << on;
    EXPECT_TRUE(EvalSettings::parseSwitch(std::nullopt));
}
