#include "records/JsonReader.h"
#include "records/JsonConventions.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quillmere;

namespace {

// The tree of a document as the streaming reader sees it, to hold against QJsonDocument's.
QJsonValue readValue(JsonReader& r)
{
    switch (r.peek()) {
    case JsonReader::Type::null:
        r.readNull();
        return QJsonValue::Null;
    case JsonReader::Type::boolean:
        return r.readBool();
    case JsonReader::Type::number:
        return r.readNumber();
    case JsonReader::Type::string:
        return r.readString();
    case JsonReader::Type::array: {
        QJsonArray array;
        r.beginArray();
        while (r.nextElement())
            array.append(readValue(r));
        return array;
    }
    case JsonReader::Type::object: {
        QJsonObject object;
        r.beginObject();
        QByteArrayView key;
        while (r.nextKey(key)) {
            const QString name = QString::fromUtf8(key);
            object.insert(name, readValue(r));
        }
        return object;
    }
    }
    return {};
}

// Equal trees; numbers compare as the doubles a record reads, as Qt keeps big integers apart.
bool sameTree(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(),
                          [](const QJsonValue& p, const QJsonValue& q) { return sameTree(p, q); });
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it) {
            if (!sameTree(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    return a == b;
}

std::optional<QJsonValue> readDocument(const QByteArray& bytes)
{
    try {
        JsonReader reader(bytes);
        QJsonValue value = readValue(reader);
        reader.finish();
        return value;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<QJsonValue> qtDocument(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

// A hand-edited meeting file must not vanish from the list for a form Qt itself reads.
TEST(JsonReader, AcceptsAndReadsWhatQtDoes)
{
    const QByteArray cases[] = {
        // strings
        "[\"a\tb\"]",
        "[\"a\nb\\u0000\"]",
        QByteArray("[\"nul \0 inside\"]", 16),
        "[\"\x01\x1f\x7f\"]",
        "[\"\\x\\a\\'\"]",
        "[\"\\\x01\"]",
        "[\"\\\xc3\xa9\"]",
        "[\"\\u12\"]",
        "[\"\\uzzzz\"]",
        "[\"\\ud800\"]",
        "[\"\\uD83D\\uDE00\"]",
        "[\"\\\"]",
        "[\"\\\\\"]",
        "[\"\xff\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xc0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xef\xbf\xbf\"]",
        "[\"\xef\xbb\xbfx\"]",
        "[\"\xef\xbb\xbfx\\n\"]",
        "[\"\\n\xef\xbb\xbfx\"]",
        "{\"\\u0061\":1}",
        "{\"a\\tb\":\"c\"}",
        "[\"unterminated]",
        // numbers
        "[1.]",
        "[.5]",
        "[-.5]",
        "[0.]",
        "[-0.]",
        "[5.]",
        "[.5e1]",
        "[1.e3]",
        "[-5.e-1]",
        "[1e01]",
        "[1E+2]",
        "[-0]",
        "[0]",
        "[1.e]",
        "[01]",
        "[-01]",
        "[00]",
        "[00.5]",
        "[1e]",
        "[1e+]",
        "[1.5e+]",
        "[-]",
        "[+1]",
        "[.]",
        "[-.]",
        "[.e1]",
        "[--1]",
        "[-e1]",
        "[e1]",
        "[0x10]",
        "[1.5.5]",
        "[1e5.5]",
        "[1e999]",
        "[-1e999]",
        "[1e309]",
        "[1.7976931348623157e308]",
        "[1.7976931348623159e308]",
        "[1e-400]",
        "[0e-999]",
        "[-0.0e-999]",
        "[0.000e+999]",
        "[1e-320]",
        "[2.5e-324]",
        "[2.4e-324]",
        "[4e-324]",
        "[NaN]",
        "[Infinity]",
        "[9999999999999999999999]",
        "[-9223372036854775809]",
        "[9007199254740993]",
        "[123456789012345678901234567890e-10]",
        "[1.0000000000000000000000000000000000000001]",
        // literals and structure
        "[true ]",
        "[tru]",
        "[tRue]",
        "[nul]",
        "[null1]",
        "[true1]",
        "[1true]",
        "[\"a\"\"b\"]",
        "[1,]",
        "{\"a\":1,}",
        "[,1]",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "{\"a\":1,\"a\":2}",
        "[]]",
        "[",
        "{",
        "",
        " ",
        "1",
        "\"s\"",
        "null",
        "true",
        "  [1]  x",
        "[1] [2]",
        "{\"a\":1}{}",
        "\xef\xbb\xbf[1]",
        "[\xef\xbb\xbf 1]",
        "\x0c[1]",
        "[\x0b 1]",
        " \t\r\n[ \t\r\n1 \t\r\n] \t\r\n",
        QByteArray("[1]\0", 4),
        "[1}",
        "{]",
        // nesting
        nested(512),
        nested(513),
        nested(1024),
        nested(1025),
        nested(5000),
    };
    for (const QByteArray& json : cases) {
        SCOPED_TRACE(json.left(60).toPercentEncoding(" []{}\":,.+-").toStdString());
        const auto ours = readDocument(json);
        const auto qts = qtDocument(json);
        ASSERT_EQ(ours.has_value(), qts.has_value());
        if (ours) {
            EXPECT_TRUE(sameTree(*ours, *qts))
                << QJsonDocument(ours->toArray()).toJson().toStdString() << " vs "
                << QJsonDocument(qts->toArray()).toJson().toStdString();
        }
    }
}

TEST(JsonReader, ReadsMinusZeroAsNegativeZero)
{
    for (const char* json : {"[-0]", "[-0.0]", "[-0e5]"}) {
        JsonReader reader(json);
        reader.beginArray();
        ASSERT_TRUE(reader.nextElement());
        const double value = reader.readNumber();
        EXPECT_EQ(value, 0.0);
        EXPECT_TRUE(std::signbit(value)) << json;
    }
}

TEST(JsonReader, SharedStringsShareOneCopyAndReadAsPlainStrings)
{
    JsonReader reader(R"([{"s":"You"},{"s":"Speaker 1"},{"s":"You"},{"s":"Y\u006fu"},{"s":null},
                          {"s":""},{"s":""}])");
    QList<std::optional<QString>> values;
    reader.beginArray();
    while (reader.nextElement()) {
        reader.readObject(
            "s", [&](QByteArrayView key) { values.append(reader.optionalSharedString(key)); });
    }
    reader.finish();
    ASSERT_EQ(values.size(), 7);
    EXPECT_EQ(values[0], "You");
    EXPECT_EQ(values[1], "Speaker 1");
    EXPECT_EQ(values[2], "You");
    EXPECT_TRUE(values[2]->isSharedWith(*values[0]));
    EXPECT_EQ(values[3], "You") << "escapes read as in any string";
    EXPECT_FALSE(values[4]);
    EXPECT_EQ(values[5], "");
    EXPECT_EQ(values[6], "");

    JsonReader wrongType(R"({"s":1})");
    wrongType.beginObject();
    QByteArrayView key;
    ASSERT_TRUE(wrongType.nextKey(key));
    EXPECT_THROW(wrongType.optionalSharedString(key), JsonError);
}
