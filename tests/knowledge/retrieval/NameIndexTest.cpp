/*
 * Checks how misheard names in a question are replaced by names from the documents. The steps come
 * first on their own: a word becomes a sound key, two words are compared by edit distance, and
 * capitalised words are picked from passages. The last test joins them: rebuild fills the index,
 * and correcting then rewrites a question against it.
 */
#include "knowledge/retrieval/NameIndex.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(NameIndex, SoundKeysAndEdits)
{
    // Spellings that sound alike fold into one key: Philipp turns ph into f and pp into p, Wizz
    // turns w into v and zz into one s.
    const struct
    {
        const char* word;
        const char* key;
    } keys[] = {
        {"Philipp", "filip"},      {"Filip", "filip"},       {"Kvantify", "cvantify"},
        {"Quantify", "cuantify"},  {"Divorozo", "divoroso"}, {"Ödegaard", "odegard"},
        {"Bäckström", "becstrom"}, {"Renée", "rene"},        {"Jean-Luc", "jeanluc"},
        {"Wizz", "vis"},           {"Ærø", "ero"},           {"Zoë", "soe"},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(NameIndex::soundKey(QString::fromUtf8(c.word)), QString::fromUtf8(c.key));
    }

    // Swapping two neighbours counts as two edits, so abc and acb fail. The ö must count as one
    // character: as two UTF-8 bytes the last pair would need two edits.
    const struct
    {
        const char* a;
        const char* b;
        bool within;
    } edits[] = {
        {"filip", "filip", true}, {"cvantify", "cuantify", true}, {"abc", "abcd", true},
        {"abcd", "abc", true},    {"xabc", "abc", true},          {"abc", "axc", true},
        {"abc", "acb", false},    {"abc", "abcde", false},        {"", "a", true},
        {"ab", "ba", false},      {"öbc", "abc", true},
    };
    for (const auto& c : edits) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(NameIndex::withinOneEdit(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                  c.within);
    }
}

// In the sample with Pro, it is capitalised inside sentences twice and written pro once; 2 is not
// more than 2 x 1, so it is left out.
TEST(NameIndex, DocumentNamesAcceptance)
{
    const QStringList passages{
        "[Doc > Intro] The Zorblat suite is ready. The team likes it.",
        "Zorblat is fast. the end.",
        "Ordo works on Monday and Mondays in January, not in Januar or Måndag.",
        "Acme's Vexa tool | Ultra plan",
    };
    // Zorblat and Vexa occur inside sentences; Ordo and Ultra only at sentence starts (after
    // "|" for Ultra); "The" is also written "the"; "Acme's" is no name; calendar words never are.
    EXPECT_EQ(NameIndex::documentNames(passages, 10),
              (QStringList{"Zorblat", "Vexa", "Ordo", "Ultra"}));
    EXPECT_EQ(NameIndex::documentNames(passages, 2), (QStringList{"Zorblat", "Vexa"}));

    // Capitalised inside sentences no more than twice as often as written in lower case.
    EXPECT_EQ(NameIndex::documentNames({"Get Pro now. Buy Pro today. The pro tier."}, 10),
              (QStringList{"Buy", "Get", "The"}));
    EXPECT_TRUE(NameIndex::documentNames({}, 10).isEmpty());
}

TEST(NameIndex, CalendarWordsOfTheCallLanguages)
{
    const auto& words = NameIndex::calendarWords();
    for (const char* word : {"monday", "mondays", "january", "måndag", "maanantaina", "toukokuu",
                             "mercredi", "sábado", "dezembro", "giovedì", "søndag", "mai"}) {
        EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word;
    }
    EXPECT_FALSE(words.contains("zorblat"));
}

TEST(NameIndex, CorrectsMisheardNames)
{
    NameIndex index;
    // -1 means never built; 0 means built from no passages.
    EXPECT_EQ(index.chunkCount(), -1);
    index.rebuild({});
    EXPECT_EQ(index.chunkCount(), 0);
    EXPECT_EQ(index.correcting("what does Quantify cost"), "what does Quantify cost");

    index.rebuild({
        "[Guide] Kvantify helps teams plan. Ask Philipp or Filip about Kvantify pricing.",
        "[Guide > Support] Contact Zorblat support at Zorblat HQ. Vexum runs on Monday.",
        "[Team] Ask Ödegaard about it.",
    });
    EXPECT_EQ(index.chunkCount(), 3);
    for (const auto& [key, names] : index.nameKeys().asKeyValueRange()) {
        // Ask and HQ are capitalised in the passages too, but names this short must stay out of
        // the index.
        for (const QString& name : names)
            EXPECT_GT(name.size(), 3) << qPrintable(name);
    }

    // Quantify (cuantify) is one edit from Kvantify (cvantify), so it is replaced. Filipp stays
    // because its key, filip, belongs to both Philipp and Filip. A changed middle letter is
    // corrected (Zorvlat), but a changed or added last letter is not (Zorblad, Zorblats).
    // Quantifyer is more than one edit away.
    const struct
    {
        const char* question;
        const char* corrected;
    } cases[] = {
        {"what does Quantify cost", "what does Kvantify cost"},
        {"what does kvantify cost", "what does kvantify cost"},
        {"Is Filipp here?", "Is Filipp here?"},
        {"Zorblats pricing", "Zorblats pricing"},
        {"Zorblad pricing", "Zorblad pricing"},
        {"Zorvlat pricing", "Zorblat pricing"},
        {"Zorblatt pricing", "Zorblatt pricing"},
        {"Vexom pricing", "Vexom pricing"},
        {"Quantify or Quantify? Quantifyer quantify", "Kvantify or Kvantify? Quantifyer Kvantify"},
        {"Ask Odegard", "Ask Ödegaard"},
        {"Mondays and Monday", "Mondays and Monday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        EXPECT_EQ(index.correcting(QString::fromUtf8(c.question)), QString::fromUtf8(c.corrected));
    }
}
