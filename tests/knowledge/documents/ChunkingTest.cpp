/*
 * Checks how a document's text becomes labelled passages, from choosing a title to packing
 * sentences. The first tests take the steps one at a time: blocks, headings, table rows, sentences
 * and the cutting of long text. The later ones run the whole path, where documentTitle picks a
 * title and sentenceChunks puts it, with the current section, in brackets before each passage.
 * Lengths are chosen to land on or just past the limits of 80, 150, 400 and 1200 characters, so a
 * changed limit shows up as a different count or cut. The tests share only the small string
 * builders and can run in any order.
 */
#include "knowledge/documents/Chunking.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result << s(item);
    return result;
}

// The separator stands only between copies, which the length sums below depend on: 240 times
// "word" with a space gives 240 * 4 + 239 = 1199 characters.
QString repeated(const QString& piece, int times, const QString& separator = QString())
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << piece;
    return parts.join(separator);
}

} // namespace

TEST(Chunking, DocumentTitle)
{
    // The rows fix the order of sources: front matter title, first line starting with #, first
    // line of text, then the source name without its extension. An empty value moves on to the
    // next source, not to a later line of the same kind: an empty # line ends the search for
    // headings even though "# Later" follows, so the first line, "#", is the title.
    const struct
    {
        const char* why;
        const char* text;
        const char* source;
        // In the first row quotes of both kinds are stripped from the ends of the value, which
        // takes the single quote after "list" along with the double one; the single quote before
        // "list" is inside and stays.
        const char* expected;
    } cases[] = {
        {"front matter title, quotes stripped",
         "---\nlayout: x\ntitle: \"Price 'list'\"\n---\n# Other", "a.md", "Price 'list"},
        {"empty front matter title falls to #", "---\ntitle:  \"\" \n---\n## Heading here\nbody",
         "a.md", "Heading here"},
        {"only the first title line counts", "---\ntitle: ''\ntitle: Second\n---\nFirst line",
         "a.md", "---"},
        {"front matter needs --- first", "intro\ntitle: No\n", "a.md", "intro"},
        {"# line, hashes and blanks removed", "\n  ###   Setup  guide \nbody", "a.md",
         "Setup  guide"},
        {"empty # line falls to the first line", "#\nSecond line\n# Later", "a.md", "#"},
        {"first line with runs collapsed", "  Quarterly \t  report  \nmore", "a.txt",
         "Quarterly report"},
        {"first line ending with . uses the source", "This is a sentence.\nNext",
         "Terms of Sale.pdf", "Terms of Sale"},
        {"source without extension unchanged", "", "README", "README"},
        {"carriage returns do not end up in the title", "Title line\r\nbody", "x.txt",
         "Title line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Chunking::documentTitle(s(c.text), s(c.source)), s(c.expected));
    }
    // Limits count user-perceived characters: 80 "é" written as e + combining accent.
    const QString decomposed = repeated(s("e\u0301"), 85);
    // A heading that is too long is cut: 85 characters become 80, which are 160 QChars here, so a
    // cut by QString::size() would keep only half of them.
    EXPECT_EQ(Chunking::documentTitle(QStringLiteral("# ") + decomposed, s("x")),
              repeated(s("e\u0301"), 80));
    // A plain first line that is too long is not cut but passed over: 81 characters fall to the
    // source name, while the 80 of the next check still make a title.
    EXPECT_EQ(Chunking::documentTitle(repeated(QStringLiteral("a"), 81), s("long.txt")), s("long"));
    EXPECT_EQ(Chunking::documentTitle(repeated(s("e\u0301"), 80), s("x.txt")),
              repeated(s("e\u0301"), 80));
}

TEST(Chunking, ParagraphBlocks)
{
    EXPECT_EQ(Chunking::paragraphBlocks(s("one\ntwo")), list({"one\ntwo"}));
    // A line of only blanks separates blocks as an empty one does, several in a row count as one
    // gap, and each block is trimmed.
    EXPECT_EQ(Chunking::paragraphBlocks(s(" a \n \t\n\n  b\n\nc ")), list({"a", "b", "c"}));
    // Text without a single visible character comes back as one untrimmed block, so the result is
    // not empty; sentenceChunks is what drops it, as the next line checks.
    EXPECT_EQ(Chunking::paragraphBlocks(s("  \n \n ")), list({"  \n \n "}));
    EXPECT_EQ(Chunking::sentenceChunks(s("  \n \n "), s("T")), QStringList());
}

TEST(Chunking, SectionHeading)
{
    // A heading is either a # line with text or a first line in capitals. For the capitals, two
    // characters are too few and 41 too many, and a digit may stand inside the line but not start
    // it. Only the first line of the block is returned.
    const struct
    {
        const char* block;
        std::optional<const char*> heading;
    } cases[] = {
        {"PRICING\nThe plans.", "PRICING"},
        {"SLAS\nx", "SLAS"},
        {"Q&a / FAQ\nx", std::nullopt}, // a lower-case letter
        {"FAQ & Q/A-2 NOTES", "FAQ & Q/A-2 NOTES"},
        {"PR\nx", std::nullopt},
        {"Pricing\nx", std::nullopt},
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJA", std::nullopt}, // 41 characters
        {"## Support hours \nx", "Support hours"},
        {"###\nx", std::nullopt},
        {"1 PRICING", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const auto heading = Chunking::sectionHeading(s(c.block));
        // The failure message below dereferences heading, which is fine because it is evaluated
        // only when the check fails, that is, when there is a value.
        if (c.heading)
            EXPECT_EQ(heading, s(*c.heading));
        else
            EXPECT_FALSE(heading.has_value()) << heading->toStdString();
    }
}

TEST(Chunking, MarkdownTables)
{
    // The outer bars make no cells of their own, but an empty cell between two bars is kept, so
    // later cells stay under their headers.
    EXPECT_EQ(Chunking::cells(s("| a | | b |")), list({"a", "", "b"}));
    EXPECT_EQ(Chunking::cells(s("a|b")), list({"a", "b"}));

    // Cells pair with headers by position: the fourth cell, "extra", has no header and is dropped,
    // an empty cell still gives "Price: .", and a line without bars is skipped without ending the
    // table.
    EXPECT_EQ(
        Chunking::markdownTableRowChunks(s("| Plan | Price | Seats |\n|:---|---:|-|\n| Pro | "
                                           "10 EUR | 5 | extra |\nnot a row\n| Team | | 9 |")),
        list({"Plan: Pro. Price: 10 EUR. Seats: 5.", "Plan: Team. Price: . Seats: 9."}));
    // Fewer cells than headers: pairs up to the shorter list.
    EXPECT_EQ(Chunking::markdownTableRowChunks(s("|A|B|\n|-|-|\n|1|")), list({"A: 1."}));

    // These must give no value at all rather than an empty list, so that a caller can tell a block
    // that is no table from one with rows.
    const char* notTables[] = {
        "| A | B |\n| x | y |\n| 1 | 2 |", // second line is no separator row
        "| Only |\n|---|\n| 1 |",          // a single header
        "| A | B |\n|---|---|",            // no data row
        "A | B\n|---|---|\n| 1 | 2 |",     // first line without bars
    };
    for (const char* block : notTables) {
        SCOPED_TRACE(block);
        EXPECT_FALSE(Chunking::markdownTableRowChunks(s(block)).has_value());
    }
}

TEST(Chunking, Sentences)
{
    // A sentence ends at its mark only when white space or the end of the text follows, so the
    // point in "3.5" does not split; a line break counts as white space.
    EXPECT_EQ(Chunking::splitSentences(s("One. Two!  Three?\nFour 3.5 pct.")),
              list({"One.", "Two!", "Three?", "Four 3.5 pct."}));
    EXPECT_EQ(Chunking::splitSentences(s("   ")), QStringList());
    EXPECT_EQ(Chunking::firstSentence(s("  First  one\nwraps. Second.")), s("First one wraps."));
    EXPECT_EQ(Chunking::firstSentence(s(" \n ")), QString());
}

TEST(Chunking, SplitOverlong)
{
    const QString noSpaces = repeated(QStringLiteral("x"), 1500);
    // There is no space to cut at, so the text is cut by length: 1500 = 3 * 400 + 300. The size is
    // asserted first because the lines after it index into the list.
    const QStringList pieces = Chunking::splitOverlong(noSpaces);
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces[0].size(), 400);
    EXPECT_EQ(pieces[1].size(), 400);
    EXPECT_EQ(pieces[2].size(), 400);
    EXPECT_EQ(pieces[3].size(), 300);

    const QString whole = repeated(QStringLiteral("word"), 240, QStringLiteral(" ")); // 1199 chars
    // At 1199 characters the text is far over 400 yet comes back whole; cutting starts only beyond
    // 1200.
    EXPECT_EQ(Chunking::splitOverlong(whole), QStringList{whole});

    // Words are packed up to 400 characters; a long word flushes the piece before it.
    const QString words = repeated(QStringLiteral("abcdefghi"), 130, QStringLiteral(" ")) +
                          QLatin1Char(' ') + repeated(QStringLiteral("z"), 450) +
                          QStringLiteral(" tail");
    // Forty words take 40 * 9 + 39 = 399 characters and one more would make 409, so 130 words fill
    // three pieces and leave ten for the fourth. The long word then gives a piece of 400, and its
    // last 50 characters stay open for " tail" to join.
    const QStringList packed = Chunking::splitOverlong(words);
    for (const QString& piece : packed)
        EXPECT_LE(piece.size(), 400);
    ASSERT_EQ(packed.size(), 6);
    EXPECT_EQ(packed[0], repeated(QStringLiteral("abcdefghi"), 40, QStringLiteral(" "))); // 399
    EXPECT_EQ(packed[3], repeated(QStringLiteral("abcdefghi"), 10, QStringLiteral(" ")));
    EXPECT_EQ(packed[4], repeated(QStringLiteral("z"), 400));
    EXPECT_EQ(packed[5], repeated(QStringLiteral("z"), 50) + QStringLiteral(" tail"));
}

TEST(Chunking, PackingWithinABlock)
{
    // Three sentences of 150 characters: two fit in 400, the third starts a new passage.
    const QString sentence = repeated(QStringLiteral("a"), 148) + QStringLiteral(".");
    const QString block = sentence + QLatin1Char(' ') + sentence + QStringLiteral("\n") + sentence;
    const QStringList passages = Chunking::sentenceChunksWithinBlock(block, QStringLiteral("CTX"));
    // Two sentences and a space make 299 characters and a third would make 449. The line break
    // inside the block does not end a passage, and only the passage after the first gets the
    // context in front.
    ASSERT_EQ(passages.size(), 2);
    EXPECT_EQ(passages[0], sentence + QLatin1Char(' ') + sentence);
    EXPECT_EQ(passages[1], QStringLiteral("CTX ") + sentence);

    // A passage of exactly 400 characters stays one; one more character splits it.
    const QString a = repeated(QStringLiteral("a"), 199) + QStringLiteral(".");
    // 200 + 1 + 199 = 400 characters, against 200 + 1 + 200 = 401 in the next check.
    EXPECT_EQ(Chunking::sentenceChunksWithinBlock(
                  a + QLatin1Char(' ') + a.left(198) + QStringLiteral("."), s("C"))
                  .size(),
              1);
    EXPECT_EQ(Chunking::sentenceChunksWithinBlock(a + QLatin1Char(' ') + a, s("C")).size(), 2);
    // A single sentence of up to 1200 characters stays whole.
    const QString long1200 =
        repeated(QStringLiteral("word"), 240, QStringLiteral(" ")) + QStringLiteral(".");
    EXPECT_EQ(Chunking::sentenceChunksWithinBlock(long1200, s("C")), QStringList{long1200});
    EXPECT_EQ(Chunking::sentenceChunksWithinBlock(s(" \n "), s("C")), QStringList());
}

TEST(Chunking, LabelsHeadingsAndContext)
{
    const QString prose = repeated(
        QStringLiteral("Our enterprise customers receive priority support around the clock."), 8,
        QStringLiteral(" "));
    const QString text =
        s("# Acme Handbook\n\nIntro line.\n\nPRICING\nPro costs 10 EUR.\n\n"
          "Team costs 20 EUR.\n\n#\nStill pricing.\n\n## Acme Handbook\nBack to title.\n\n") +
        prose;
    const QString title = Chunking::documentTitle(text, s("handbook.md"));
    ASSERT_EQ(title, s("Acme Handbook"));
    const QStringList passages = Chunking::sentenceChunks(text, title);
    const QString context =
        s("Our enterprise customers receive priority support around the clock.");
    // A section holds for the blocks after its heading too: "Team costs" is still under PRICING,
    // and a bare # does not end it. A heading equal to the title clears the section, so the label
    // falls back to the title alone. The prose sentence has 67 characters: five with their spaces
    // make 339 and a sixth would make 407, so three remain, led by the first sentence as context.
    const QStringList expected{
        s("[Acme Handbook] # Acme Handbook"),
        s("[Acme Handbook] Intro line."),
        s("[Acme Handbook › PRICING] PRICING Pro costs 10 EUR."),
        s("[Acme Handbook › PRICING] Team costs 20 EUR."),
        s("[Acme Handbook › PRICING] # Still pricing."),
        s("[Acme Handbook] ## Acme Handbook Back to title."),
        s("[Acme Handbook] ") + repeated(context, 5, QStringLiteral(" ")),
        s("[Acme Handbook] ") + context + QLatin1Char(' ') +
            repeated(context, 3, QStringLiteral(" ")),
    };
    EXPECT_EQ(passages, expected);
}

TEST(Chunking, LongFirstSentenceIsCutForContext)
{
    // A first sentence of 200 characters: later passages start with at most 150 of it, cut
    // before a space, then "…".
    QString first =
        repeated(QStringLiteral("lorem"), 33, QStringLiteral(" ")) + QStringLiteral(" ab."); // 201
    ASSERT_EQ(first.size(), 201);
    const QString rest =
        repeated(repeated(QStringLiteral("b"), 99) + QStringLiteral("."), 4, QStringLiteral(" "));
    const QStringList passages = Chunking::sentenceChunks(first + QLatin1Char(' ') + rest, s("T"));
    // The first passage takes 201 + 1 + 100 = 302 characters, as another sentence would make 403.
    // The other three make 302, and 453 with the context, so two passages also show that the
    // context is not counted against the 400.
    ASSERT_EQ(passages.size(), 2);
    // 25 words make 149 characters and 26 would make 155, so the cut falls after the 25th.
    const QString context = repeated(QStringLiteral("lorem"), 25, QStringLiteral(" ")) + s("…");
    EXPECT_TRUE(passages[1].startsWith(s("[T] ") + context + QLatin1Char(' ')))
        << passages[1].toStdString();
    EXPECT_FALSE(passages[0].contains(s("…")));
}

TEST(Chunking, TablesWithFrontMatter)
{
    const QString text = s("---\ntitle: Price List\n---\n\n| Plan | Price |\n|---|---|\n| Pro | 10 "
                           "|\n| Team | 20 |\n\n"
                           "Prices exclude VAT.");
    const QString title = Chunking::documentTitle(text, s("prices.md"));
    EXPECT_EQ(title, s("Price List"));
    // The front matter gives the title but also stays in the text as a passage, its lines joined
    // by spaces. Each table row becomes a passage of its own, without context from the rows before
    // it.
    EXPECT_EQ(Chunking::sentenceChunks(text, title),
              list({"[Price List] --- title: Price List ---", "[Price List] Plan: Pro. Price: 10.",
                    "[Price List] Plan: Team. Price: 20.", "[Price List] Prices exclude VAT."}));
}
