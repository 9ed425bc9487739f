/*
 * Checks the choice of passages from a ranked list: the best passage of each of the first few
 * documents is secured, then the remaining places are filled by rank.
 */
#include "knowledge/retrieval/PassageSelection.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Ranked passages written as "A1 A2 B1": the letter is the document.
QList<QString> pick(const QString& ranked, qint64 documents, qint64 total)
{
    // Skipping empty parts makes "" an empty list instead of one empty name.
    const QStringList names = ranked.split(u' ', Qt::SkipEmptyParts);
    const auto chosen = diverseThenFill(names, documents, total, [](const QString& name) {
        return QUuid::createUuidV5(QUuid(), name.left(1));
    });
    return chosen;
}

} // namespace

TEST(PassageSelection, DiverseThenFill)
{
    // With 3 documents and 8 places, A1, B1 and C1 are secured and A2 to A6 fill the other five,
    // so B2 is left out. The result keeps ranked order. Negative limits act as 0.
    const struct
    {
        const char* ranked;
        qint64 documents;
        qint64 total;
        const char* expected;
    } cases[] = {
        {"A1 A2 A3 A4 A5 A6 A7 A8 A9 B1", 0, 8, "A1 A2 A3 A4 A5 A6 A7 A8"},
        {"A1 B1", 0, 8, "A1 B1"},
        {"A1 A2 A3 A4 A5 A6 B1 C1 B2", 3, 8, "A1 A2 A3 A4 A5 A6 B1 C1"},
        {"A1 A2 A3 A4 A5 A6 A7 A8 B1 C1", 3, 8, "A1 A2 A3 A4 A5 A6 B1 C1"},
        {"A1 A2 B1 C1 D1 E1", 5, 3, "A1 B1 C1"},
        {"", 3, 8, ""},
        {"A1 B1 C1", -2, 2, "A1 B1"},
        {"A1 B1 C1", 2, -1, ""},
        {"A1 B1 C1", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ranked);
        EXPECT_EQ(pick(c.ranked, c.documents, c.total).join(u' '), QString(c.expected));
    }
}
