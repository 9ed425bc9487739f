#include "SetupTestSupport.h"

#include "records/CallLanguages.h"
#include "ui/setup/CallLanguagesLogic.h"

using namespace quillmere;
using namespace quillmere::test;
using CallLanguagesLogic::Selection;

namespace {

using CallLanguagesLogicTest = SetupFixture;

QSet<QString> set(std::initializer_list<const char*> codes)
{
    QSet<QString> result;
    for (const char* code : codes)
        result.insert(QLatin1String(code));
    return result;
}

} // namespace

TEST_F(CallLanguagesLogicTest, TheStartingChoiceComesFromTheStoredListElseTheLocale)
{
    const struct
    {
        const char* why;
        std::optional<QStringList> stored;
        const char* locale;
        Selection expected;
    } cases[] = {
        {"Bokmål", std::nullopt, "nb", {"no", set({"en"})}},
        {"Nynorsk", std::nullopt, "nn", {"no", set({"en"})}},
        {"Japanese is not offered", std::nullopt, "ja", {"en", {}}},
        {"no language", std::nullopt, "", {"en", {}}},
        {"English", std::nullopt, "en", {"en", {}}},
        {"Swedish", std::nullopt, "sv", {"sv", set({"en"})}},
        {"a stored empty list wins over the locale", QStringList{}, "sv", {"en", {}}},
        {"unsupported codes are dropped",
         QStringList{"de", "xx", "en", "sv"},
         "fr",
         {"de", set({"en", "sv"})}},
        {"one language", QStringList{"de"}, "sv", {"de", {}}},
        {"only unsupported codes", QStringList{"xx"}, "sv", {"en", {}}},
        {"the primary repeated later",
         QStringList{"fr", "de", "fr"},
         "en",
         {"fr", set({"de", "fr"})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Selection got = CallLanguagesLogic::initial(c.stored, QLatin1String(c.locale));
        EXPECT_EQ(got.primary, c.expected.primary);
        EXPECT_EQ(got.others, c.expected.others);
    }

    // From the preferences: an empty stored list is a stored list.
    EXPECT_EQ(CallLanguagesLogic::initial().primary, "en") << "the tests run in the C locale";
    CallLanguages::setSelected({"de", "sv"});
    EXPECT_EQ(CallLanguagesLogic::initial(), (Selection{"de", set({"sv"})}));
    CallLanguages::setSelected({});
    EXPECT_EQ(CallLanguagesLogic::initial(), (Selection{"en", {}}));
}

TEST_F(CallLanguagesLogicTest, TheSystemLanguageIsReadAsItsTwoLetterCode)
{
    const struct
    {
        const char* locale;
        const char* code;
    } cases[] = {
        {"nb_NO", "nb"}, {"nn_NO", "nn"}, {"no_NO", "nb"}, {"sv_SE", "sv"},
        {"de_AT", "de"}, {"pt_BR", "pt"}, {"C", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(CallLanguagesLogic::languageCode(QLocale(QLatin1String(c.locale))), c.code);
    }
    EXPECT_EQ(CallLanguagesLogic::initial(std::nullopt,
                                          CallLanguagesLogic::languageCode(QLocale("nb_NO"))),
              (Selection{"no", set({"en"})}));
}

TEST_F(CallLanguagesLogicTest, TheStoredListPutsThePrimaryFirstThenTheCatalogueOrder)
{
    const struct
    {
        const char* primary;
        QSet<QString> others;
        QStringList expected;
    } cases[] = {
        {"sv", set({"de", "en"}), {"sv", "en", "de"}},
        {"fr", set({"fr", "de"}), {"fr", "de"}},
        {"fr", set({"fr", "en", "de"}), {"fr", "en", "de"}},
        {"de", {}, {"de"}},
        {"de", set({"xx"}), {"de"}},
        {"it",
         set({"it", "pt", "es", "fr", "de", "fi", "da", "no", "sv", "en"}),
         {"it", "en", "sv", "no", "da", "fi", "de", "fr", "es", "pt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary);
        EXPECT_EQ(CallLanguagesLogic::ordered(QLatin1String(c.primary), c.others), c.expected);
    }
    EXPECT_EQ(CallLanguagesLogic::gridCodes("fr"),
              (QStringList{"en", "sv", "no", "da", "fi", "de", "es", "pt", "it"}));
}

TEST_F(CallLanguagesLogicTest, TheGridFitsColumnsOfAtLeastTheirWidth)
{
    const struct
    {
        int width;
        int columns;
    } cases[] = {{0, 1}, {119, 1}, {120, 1}, {247, 1}, {248, 2}, {412, 3}, {1000, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(CallLanguagesLogic::gridColumns(c.width, 120, 8), c.columns);
    }
}
