/*
 * Checks how acceptance of the terms is decided from a stored version, how an acceptance is
 * written down, and which legal pages it covers. Versions are tried twice where it matters: handed
 * in directly, then put under the preferences key that the overloads without arguments read. Pages
 * written through the fixture feed previousTermsURL() and documentsDigest(). accept() then brings
 * the parts together: it stores the version and the date and appends a record holding the digest,
 * which records() reads back.
 */
#include "SetupTestSupport.h"

#include "records/JsonConventions.h"
#include "ui/setup/AppInfo.h"
#include "ui/setup/TermsAgreement.h"

#include <QCryptographicHash>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// The answer of documentsDigest() when no document could be read. It is spelled out instead of
// computed with sha256(), so those checks do not lean on the helper below.
const QString emptyDigest =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// Gives the digest as lowercase hexadecimal text, the form documentsDigest() answers in, so the
// two can be compared as strings.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class TermsAgreementTest : public SetupFixture
{
protected:
    // A missing list counts as an empty one, so a test that finds nothing stored fails on its size
    // check instead of dereferencing an empty optional.
    QList<QVariantMap> records() const
    {
        return Preferences::dictionaryList(QLatin1String(TermsAgreement::recordsKey))
            .value_or(QList<QVariantMap>{});
    }
};

} // namespace

TEST_F(TermsAgreementTest, TheStoredVersionDecidesWhatWasAccepted)
{
    // The comparison is on the exact text: neither " 1.1" with its leading space nor "1.10" passes
    // for "1.1", and both count as an earlier version. Without a stored version neither answer is
    // true, and "2026-10" is neither accepted nor earlier.
    const struct
    {
        std::optional<QString> stored;
        bool accepted;
        bool earlier;
    } cases[] = {
        {std::nullopt, false, false},
        {QStringLiteral("1.1"), true, false},
        {QStringLiteral("2026-10"), false, false},
        {QStringLiteral("1.0"), false, true},
        {QStringLiteral(" 1.1"), false, true},
        {QStringLiteral("1.10"), false, true},
        {QStringLiteral(""), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(TermsAgreement::isAccepted(c.stored), c.accepted);
        EXPECT_EQ(TermsAgreement::acceptedEarlierVersion(c.stored), c.earlier);
        // The same through the preferences.
        if (c.stored)
            Preferences::setString(QLatin1String(TermsAgreement::acceptedVersionKey), *c.stored);
        else
            Preferences::remove(QLatin1String(TermsAgreement::acceptedVersionKey));
        // These overloads read the key that was set or removed just above; the removal keeps a
        // value left by another case from answering for the one without a version.
        EXPECT_EQ(TermsAgreement::isAccepted(), c.accepted);
        EXPECT_EQ(TermsAgreement::acceptedEarlierVersion(), c.earlier);
    }
}

TEST_F(TermsAgreementTest, PreviousTermsAreFoundOnlyWhenTheirFileExists)
{
    writeLegal(QStringLiteral("terms-1.0.html"), "old terms");
    // A file for the version in force must not be offered as previous terms, even though its name
    // fits the pattern.
    writeLegal(QStringLiteral("terms-1.1.html"), "current terms, kept by mistake");
    writeLegal(QStringLiteral("terms-2026-10.html"), "preview terms");
    // The target of the last case below: "terms-" + "x/../../terms-x" + ".html" climbs from
    // Legal/terms-x to Legal, then to the resources folder, and ends at this file. The page
    // exists, so the expected refusal cannot be put down to a missing file.
    writeFile(resources + QStringLiteral("/terms-x.html"), "outside the legal folder");
    QDir().mkpath(legal(QStringLiteral("terms-0.9.html"))); // a folder, not a page
    const QDir dir(resources);
    const struct
    {
        std::optional<QString> stored;
        // Without a resources folder there is nowhere to look, so even 1.0, whose page exists,
        // gives no URL.
        std::optional<QDir> resources;
        std::optional<QString> file; // under Legal/
    } cases[] = {
        {std::nullopt, dir, std::nullopt},
        {QStringLiteral("1.1"), dir, std::nullopt},
        {QStringLiteral("1.0"), dir, QStringLiteral("terms-1.0.html")},
        {QStringLiteral("1.0"), std::nullopt, std::nullopt},
        {QStringLiteral("0.8"), dir, std::nullopt},
        {QStringLiteral("0.9"), dir, std::nullopt},
        {QStringLiteral("2026-10"), dir, QStringLiteral("terms-2026-10.html")},
        {QStringLiteral("x/../../terms-x"), dir, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        const auto url = TermsAgreement::previousTermsURL(c.stored, c.resources);
        // Presence is asserted first, so *url below is read only when there is a URL.
        ASSERT_EQ(url.has_value(), c.file.has_value());
        if (c.file) {
            // The expected URL starts from the canonical path, because a resources folder reached
            // through a symbolic link would otherwise compare unequal.
            EXPECT_EQ(*url, QUrl::fromLocalFile(dir.canonicalPath() + QStringLiteral("/Legal/") +
                                                *c.file));
        }
    }
    Preferences::setString(QLatin1String(TermsAgreement::acceptedVersionKey), "1.0");
    // With no arguments the version comes from the preferences, and the page written above for 1.0
    // is found again.
    EXPECT_TRUE(TermsAgreement::previousTermsURL().has_value());
}

TEST_F(TermsAgreementTest, TheDigestCoversTheTermsThenThePrivacyNoticeOnly)
{
    EXPECT_EQ(TermsAgreement::documentsDigest(std::nullopt), emptyDigest);
    EXPECT_EQ(TermsAgreement::documentsDigest(), emptyDigest) << "no documents yet";

    writeLegal(QStringLiteral("terms.html"), "T1");
    // A missing privacy notice adds nothing: the digest is that of the terms alone.
    EXPECT_EQ(TermsAgreement::documentsDigest(), sha256("T1"));
    writeLegal(QStringLiteral("privacy.html"), "P1");
    const QString both = TermsAgreement::documentsDigest();
    // The bytes are joined without a separator, terms first: "T1" and "P1" are hashed as "T1P1".
    EXPECT_EQ(both, sha256("T1P1"));
    // SHA-256 gives 32 bytes, written as two hexadecimal digits apiece.
    EXPECT_EQ(both.size(), 64);

    writeLegal(QStringLiteral("data.html"), "D1");
    EXPECT_EQ(TermsAgreement::documentsDigest(), both) << "the data details are not covered";
    writeLegal(QStringLiteral("privacy.html"), "P2");
    // The pages are read again on each call, so a changed file shows up at once in the digest.
    EXPECT_EQ(TermsAgreement::documentsDigest(), sha256("T1P2"));
    writeLegal(QStringLiteral("terms.html"), "T2");
    EXPECT_EQ(TermsAgreement::documentsDigest(), sha256("T2P2"));

    // A document that cannot be read is left out, not hashed in part.
    QFile::remove(legal(QStringLiteral("terms.html")));
    // A folder under the page's name exists but cannot be read as a file, which leaves "P2" as the
    // whole input.
    QDir().mkpath(legal(QStringLiteral("terms.html")));
    EXPECT_EQ(TermsAgreement::documentsDigest(), sha256("P2"));
}

TEST_F(TermsAgreementTest, EveryAcceptanceAppendsOneRecord)
{
    writeLegal(QStringLiteral("terms.html"), "T");
    writeLegal(QStringLiteral("privacy.html"), "P");
    const QDateTime first = now;
    // One hour apart, so the two records can be told apart by time: 14:05:09 and 15:05:09.
    const QDateTime second = now.addSecs(3600);
    TermsAgreement::accept(QString::fromUtf8(TermsAgreement::onboardingAction), first);
    TermsAgreement::accept(QStringLiteral("again"), second);

    EXPECT_EQ(Preferences::stringValue(QLatin1String(TermsAgreement::acceptedVersionKey)), "1.1");
    // The date is kept as a number that Json::toDateTime turns back into a time. The later
    // acceptance overwrites it, while the list of records keeps both.
    EXPECT_EQ(
        Json::toDateTime(*Preferences::doubleValue(QLatin1String(TermsAgreement::acceptedDateKey))),
        second);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2);
    // The whole map is compared, so an added or missing key fails too. The question mark in "1.0.0
    // (?)" stands where a build number would be.
    const QVariantMap expected{
        {"termsVersion", "1.1"},
        {"noticeVersion", "1.1"},
        {"documentsSHA256", sha256("TP")},
        {"appVersion", "1.0.0 (?)"},
        {"time", "2026-10-19T14:05:09Z"},
        {"action",
         "Checked \"I am at least 18, agree to the Terms of Use, and acknowledge the Privacy "
         "Notice.\" and clicked \"Agree and continue\" on the first-launch screen"},
    };
    EXPECT_EQ(stored[0], expected);
    EXPECT_EQ(stored[1].value("time"), "2026-10-19T15:05:09Z");
    EXPECT_EQ(stored[1].value("action"), "again");
    // Values must be strings: appendRecord() drops a stored list in which a record holds a number,
    // so a value of another type would cost the earlier records at the next acceptance.
    for (const QVariantMap& record : stored)
        for (const QVariant& value : record)
            EXPECT_EQ(value.typeId(), QMetaType::QString);
}

TEST_F(TermsAgreementTest, AStoredValueOfAnotherShapeIsReplaced)
{
    const QVariantMap record = TermsAgreement::makeRecord(now, emptyDigest, "1.0.0", "7", "x");
    EXPECT_EQ(record.value("appVersion"), "1.0.0 (7)");
    const QVariantMap good{{"termsVersion", "1.0"}};
    const struct
    {
        const char* why;
        QVariant stored;
        // How many stored records survive. One unfit entry discards the whole list, including the
        // good record beside it, which is why those two cases keep 0 and not 1.
        int kept;
    } cases[] = {
        {"nothing", QVariant(), 0},
        {"a string", QStringLiteral("records"), 0},
        {"a list holding a string", QVariantList{good, QStringLiteral("x")}, 0},
        {"a record with a number", QVariantList{good, QVariantMap{{"time", 5}}}, 0},
        {"one record read back on its own", good, 1},
        {"two records", QVariantList{good, good}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QVariantList result = TermsAgreement::appendRecord(c.stored, record);
        // The new record goes in last whatever was stored: two kept records give a list of three,
        // and an unusable value gives a list of one.
        ASSERT_EQ(result.size(), c.kept + 1);
        EXPECT_EQ(result.last().toMap(), record);
    }

    // Through the preferences: a string under the key leaves one record after an acceptance.
    Preferences::setString(QLatin1String(TermsAgreement::recordsKey), "garbage");
    TermsAgreement::accept("first", now);
    EXPECT_EQ(records().size(), 1);
    // The first acceptance replaced the string with a proper list, so this one appends to it.
    TermsAgreement::accept("second", now);
    EXPECT_EQ(records().size(), 2);
}

TEST_F(TermsAgreementTest, MissingVersionInformationShowsAsQuestionMarks)
{
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AppInfo::shortVersion(), "?");
    EXPECT_EQ(AppInfo::buildNumber(), "?") << "this build was given no build number";
    TermsAgreement::accept("x", now);
    // The placeholders reach the record as well. value(0) gives an empty map if nothing was
    // stored, so the comparison fails instead of reading past the end.
    EXPECT_EQ(records().value(0).value("appVersion"), "? (?)");
}
