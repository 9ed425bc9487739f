/*
 * Checks the feedback mail from its parts to the finished link: the rounded memory figure goes
 * into the body, the body into a mailto URL, and message() joins both with the application's
 * version, the system name and the stored address. The URL is decoded again and compared with the
 * text that went in. The last test sets the application version and the address preference, which
 * message() reads when it is called.
 */
#include "ui/shell/Feedback.h"

#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quillmere;

// GoogleTest finds this through the namespace of QString, the global one, so it has to stay
// outside the unnamed namespace below. It makes a failed comparison show readable text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Ends with a space, so a test can append the version directly.
const QString fixedText =
    "Please do not include recordings, full transcripts, confidential information or "
    "credentials. Nothing is sent until you send the email.\n\nWhat would you like to tell us? "
    "Anything helps: what worked, what didn't, what you'd want next.\n\n\n\n---\nQuillmere ";

constexpr quint64 gib = 1ull << 30;

} // namespace

TEST(Feedback, MemoryFigureRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(Feedback::memoryFigure(16 * gib), 16);
    EXPECT_EQ(Feedback::memoryFigure(24 * gib), 24);
    // 12.5 rounds up to 13, while a single byte less stays below the half and gives 12.
    EXPECT_EQ(Feedback::memoryFigure(12 * gib + gib / 2), 13);
    EXPECT_EQ(Feedback::memoryFigure(12 * gib + gib / 2 - 1), 12);
    EXPECT_EQ(Feedback::memoryFigure(0), 0);
}

TEST(Feedback, BodyEndsWithVersionSystemAndMemory)
{
    EXPECT_EQ(Feedback::body("1.4.2", "Debian GNU/Linux 12 (bookworm)", 16 * gib),
              fixedText + "1.4.2 \u00b7 Debian GNU/Linux 12 (bookworm) \u00b7 16 GB memory");
    // Without a version: the product name, a space and a question mark.
    EXPECT_TRUE(Feedback::body("", "Fedora Linux 40", 8 * gib)
                    .endsWith("\n---\nQuillmere ? \u00b7 Fedora Linux 40 \u00b7 8 GB memory"));
}

TEST(Feedback, TheMailtoUrlDecodesToTheExactSubjectAndBody)
{
    // The system name is made of characters that mean something in a URL: a bare & would start a
    // new item, # a fragment and % an escape.
    const QString body = Feedback::body("1.0.0", "A & B = C + D #1 100%", 16 * gib);
    const QUrl url = Feedback::url("feedback@quillmere.app", body);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "feedback@quillmere.app");
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "subject");
    EXPECT_EQ(items[0].second, "Quillmere feedback");
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(items[1].second, body);
    // Reserved characters of the text never split the query for a mail program.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(encoded.contains("%26%20B%20%3D%20C%20%2B%20D%20%231"));
    // The one bare & is the separator between subject and body.
    EXPECT_EQ(encoded.count('&'), 1);
}

TEST(Feedback, TheMessageGoesToTheStoredAddressAndNamesThisMachine)
{
    QCoreApplication::setApplicationVersion("2.3.4");
    // Removed first, so that the default address is what answers.
    Preferences::remove(Feedback::addressKey);
    const QUrl message = Feedback::message(24 * gib);
    EXPECT_EQ(message.path(), Feedback::defaultAddress);
    EXPECT_TRUE(
        QUrlQuery(message)
            .queryItemValue("body", QUrl::FullyDecoded)
            .endsWith("Quillmere 2.3.4 \u00b7 " + Feedback::systemName() + " \u00b7 24 GB memory"));

    // The address is looked up for each message, so the change takes effect without anything being
    // rebuilt.
    Preferences::setString(Feedback::addressKey, "team@example.org");
    EXPECT_EQ(Feedback::message(24 * gib).path(), "team@example.org");
}
