/*
 * Checks the JSON form of a document's cached chunks and question entries, in both directions. One
 * sample cache is encoded and decoded again, then varied by dropping its version or giving it a
 * number JSON cannot hold. The last test decodes handwritten JSON with faults in it. Encoding and
 * decoding both report failure by returning no value, so a damaged cache is treated as absent,
 * never as partly filled.
 */
#include "knowledge/documents/DocumentCache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

const QUuid documentID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));

// The sample gathers values that are easy to lose on the way: quotes, a tab, a line break, a
// control character and letters outside ASCII in the text, a very small number and the largest
// finite float in the first vector, and an empty vector in the second chunk.
DocumentCache sample()
{
    return DocumentCache{
        QStringLiteral("ab12"),
        4,
        {GroundingChunk{documentID, QStringLiteral("Price \"list\" / 2024"),
                        QString::fromUtf8("[Price] Tab\there, line\nbreak, é € \x01"),
                        Embedding{0.1f, -2.5f, 1e-7f, 3.4028235e38f, 0.0f}},
         GroundingChunk{documentID, QStringLiteral("b"), QStringLiteral("t"), Embedding{}}},
        {FAQEntry{documentID, QStringLiteral("q"), QStringLiteral("a"), QStringLiteral("s"),
                  Embedding{1.0f}}}};
}

} // namespace

TEST(DocumentCache, RoundTripsWithShortestFloats)
{
    const DocumentCache cache = sample();
    const auto bytes = encodeDocumentCache(cache);
    ASSERT_TRUE(bytes);
    // Compares the floats exactly, which works because the shortest form still parses back to the
    // same float.
    EXPECT_EQ(decodeDocumentCache(*bytes), cache);
    // Each float in its shortest round-trip form, not widened to a double's 17 digits.
    EXPECT_TRUE(bytes->contains("\"vec\":[0.1,-2.5,1e-07,3.4028235e+38,0]")) << bytes->constData();
    // Any JSON reader reads it, with the keys and upper-case ids of the format.
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    EXPECT_EQ(object.value(QStringLiteral("chunkVersion")), QJsonValue(4));
    const QJsonObject chunk = object.value(QStringLiteral("chunks")).toArray().first().toObject();
    EXPECT_EQ(chunk.value(QStringLiteral("documentID")).toString(),
              QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    EXPECT_EQ(chunk.value(QStringLiteral("text")).toString(), cache.chunks[0].text);
}

TEST(DocumentCache, VersionIsOptional)
{
    DocumentCache cache = sample();
    cache.chunkVersion.reset();
    const auto bytes = encodeDocumentCache(cache);
    ASSERT_TRUE(bytes);
    // A version that is not set leaves its key out entirely, and decoding then gives an unset
    // version, not zero.
    EXPECT_FALSE(bytes->contains("chunkVersion"));
    EXPECT_EQ(decodeDocumentCache(*bytes), cache);
}

TEST(DocumentCache, NonFiniteVectorsAreNotWritten)
{
    DocumentCache cache = sample();
    // JSON has no way to write infinity. One such number in one chunk makes the whole encoding
    // fail, though the rest of the cache is fine.
    cache.chunks[1].vec = {std::numeric_limits<float>::infinity()};
    EXPECT_FALSE(encodeDocumentCache(cache));
}

TEST(DocumentCache, BrokenFilesAreNoCache)
{
    const char* id = "\"documentID\":\"6F9619FF-8B86-D011-B42D-00CF4FC964FF\"";
    // Supplies a valid id in front of the given members, so that a row fails for the member it
    // leaves out or spoils and not for its id.
    const auto chunk = [&](const char* rest) { return QByteArray("{") + id + "," + rest + "}"; };
    // From the third row on each text has a single fault in an otherwise complete cache. The
    // version may be absent, as several rows leave it out, but when present it must be a whole
    // number.
    const struct
    {
        const char* why;
        QByteArray json;
    } cases[] = {
        {"not json", "{\"textHash\":\"a\",\"chunks\":["},
        {"an array", "[]"},
        {"no hash", "{\"chunkVersion\":4,\"chunks\":[],\"faqEntries\":[]}"},
        {"no chunks", "{\"textHash\":\"a\",\"faqEntries\":[]}"},
        {"no faq entries", "{\"textHash\":\"a\",\"chunks\":[]}"},
        {"version as text",
         "{\"textHash\":\"a\",\"chunkVersion\":\"4\",\"chunks\":[],\"faqEntries\":[]}"},
        {"fractional version",
         "{\"textHash\":\"a\",\"chunkVersion\":4.5,\"chunks\":[],\"faqEntries\":[]}"},
        {"chunk without vec", "{\"textHash\":\"a\",\"chunks\":[" +
                                  chunk("\"source\":\"s\",\"text\":\"t\"") +
                                  "],\"faqEntries\":[]}"},
        {"vec with a string", "{\"textHash\":\"a\",\"chunks\":[" +
                                  chunk("\"source\":\"s\",\"text\":\"t\",\"vec\":[1,\"x\"]") +
                                  "],\"faqEntries\":[]}"},
        {"id in braces",
         "{\"textHash\":\"a\",\"chunks\":[{\"documentID\":\"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"
         "\",\"source\":\"s\",\"text\":\"t\",\"vec\":[]}],\"faqEntries\":[]}"},
        {"faq entry without answer", "{\"textHash\":\"a\",\"chunks\":[],\"faqEntries\":[" +
                                         chunk("\"question\":\"q\",\"source\":\"s\",\"vec\":[]") +
                                         "]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(decodeDocumentCache(c.json).has_value());
    }
}
