#include "records/JsonConventions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillmere;

TEST(JsonConventions, DatesCountFrom2001)
{
    const QDateTime date(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(Json::fromDateTime(date), 725760000.0);
    EXPECT_EQ(Json::toDateTime(725760000.0), date);
    EXPECT_EQ(Json::encode(QJsonObject{{"d", 725760000.0}}), QByteArray(R"({"d":725760000})"));
}

TEST(JsonConventions, UuidsAreStrictAndWrittenUpperCase)
{
    const QString upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const auto lower = Json::parseUuid(upper.toLower());
    ASSERT_TRUE(lower);
    EXPECT_EQ(Json::fromUuid(*lower), upper);

    const char* rejected[] = {
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",    "E621E1F8C36C495A93FC0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",       "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",      "",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5\u00c4", "E621E1F8-C36C-495A-93FC-0C247A3E6E5\u0146"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Json::parseUuid(QString::fromUtf8(text)));
        EXPECT_FALSE(Json::parseUuid(QByteArrayView(text)));
    }
    EXPECT_EQ(Json::parseUuid(QByteArrayView("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), lower);
}

TEST(JsonConventions, EncodingRefusesNonFiniteNumbers)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        EXPECT_THROW(Json::encode(QJsonObject{{"a", QJsonArray{1, QJsonObject{{"x", value}}}}}),
                     JsonError);
    }
}

TEST(JsonConventions, FloatsAreWrittenInTheirShortestForm)
{
    EXPECT_EQ(Json::encode(QJsonObject{{"f", Json::fromFloat(0.1f)}}), QByteArray(R"({"f":0.1})"));
    EXPECT_EQ(float(Json::fromFloat(0.1f)), 0.1f);
    EXPECT_EQ(float(Json::fromFloat(1.0f / 3.0f)), 1.0f / 3.0f);
}

TEST(JsonConventions, EnumerationCases)
{
    const QStringList cases{"done", "failed"};
    EXPECT_EQ(Json::encode(Json::encodeCase("failed", QString("boom"))),
              QByteArray(R"({"failed":{"_0":"boom"}})"));
    EXPECT_EQ(Json::decodeCase(QJsonObject{{"done", QJsonObject()}, {"x", 1}}, cases).name, "done");

    const QJsonObject rejected[] = {
        QJsonObject(),
        QJsonObject{{"done", QJsonObject()}, {"failed", QJsonObject()}},
        QJsonObject{{"other", QJsonObject()}},
    };
    for (const auto& object : rejected) {
        try {
            Json::decodeCase(object, cases);
            ADD_FAILURE() << "accepted " << Json::encode(object).constData();
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
}

TEST(JsonConventions, TypedReadersRejectWrongTypesAndReadNullAsAbsent)
{
    const QJsonObject object{{"s", "text"}, {"n", QJsonValue::Null}, {"b", 0}, {"i", 3}};
    EXPECT_EQ(Json::requireString(object, "s"), "text");
    EXPECT_FALSE(Json::optionalString(object, "n"));
    EXPECT_FALSE(Json::optionalString(object, "missing"));
    EXPECT_THROW(Json::requireString(object, "n"), JsonError);
    EXPECT_THROW(Json::requireBool(object, "b"), JsonError);
    EXPECT_THROW(Json::optionalString(object, "i"), JsonError);
    EXPECT_EQ(Json::requireNumber(object, "i"), 3.0);
}

TEST(JsonConventions, FileUrlsRoundTrip)
{
    const QString path = "/tmp/a folder/you#1.wav";
    const QString text = Json::fromFileUrl(path);
    EXPECT_EQ(text, "file:///tmp/a%20folder/you%231.wav");
    const auto url = Json::parseUrl(text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), path);
    EXPECT_FALSE(Json::parseUrl("relative/path"));
}
