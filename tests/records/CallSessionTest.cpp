/*
 * Checks that a meeting record survives its JSON file, by running encodeCallSession and
 * decodeCallSession against each other, against altered files and against what QJsonDocument
 * writes. Many tests start from one record with its optional members set, alter the encoded object
 * through small helpers and decode the bytes again. Comparing encoded bytes covers many members at
 * once and works because the output is compact with members in a fixed order. A broken known
 * member makes the whole decode fail with JsonError, while unknown members of the record, its
 * turns and its summary are kept and written back.
 */
#include "records/CallSession.h"
#include "records/JsonConventions.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quillmere;

namespace {

// Fixed, so that a test can search a file for its exact text. The hex letters in it make upper and
// lower case distinguishable.
const QUuid meetingId = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

// Each call makes new random UUIDs, so two results are not equal. A test that compares must keep
// one result and reuse it.
CallSession fullRecord()
{
    // The space in the folder name needs escaping in a URL, so the round trip covers that as well.
    const QString folder = QStringLiteral("/home/u/.local/share/Quillmere/recordings/E621E1F8 x");
    CallSession session = CallSession::makeNew(
        meetingId, QUrl::fromLocalFile(folder + "/"), QUrl::fromLocalFile(folder + "/you.wav"),
        QUrl::fromLocalFile(folder + "/them.wav"), true, 725760000.123456789);
    session.status =
        CallSession::Status::failed(QStringLiteral("Recording never started cleanly."));
    // Holds a non-ASCII letter, quotes and a slash, which a JSON writer may each treat
    // differently.
    session.title = QStringLiteral("Pricing call – Åsa \"quoted\" / slash");
    session.youStartedAt = 725760000.5;
    // Needs about fifteen significant digits, so a number format with fewer would change the
    // value.
    session.themStartedAt = 725760000.000123;
    session.pausedAt = 725760100.25;
    session.totalPausedDuration = 12.75;
    session.pauseMarkers = {1.5, 30.000001};
    session.deviceSwitchMarkers = {42.0};
    session.mergedTranscript = {
        TranscriptTurn{QUuid::createUuid(), "You", "Hello there.", 0.0, 1.25},
        TranscriptTurn{QUuid::createUuid(), "Speaker 1", "Hi! Line\nbreak", 1.5, 3.0000001},
    };
    session.finalTalkFraction = 0.4285714285714286;
    session.youLanguage = QStringLiteral("sv");
    session.themLanguage = QStringLiteral("en");
    session.diarizationDegraded = true;
    session.transcriptionDegraded = true;
    MeetingSummary summary;
    summary.summary = QStringLiteral("They want a quote.");
    ActionItem item;
    item.text = "Send the quote";
    item.owner = "Me";
    item.due = "Friday";
    item.done = true;
    item.remindersIdentifier = "reminder-1.ics";
    // The second item leaves owner and due unset, so the list covers both a written and a left-out
    // optional member.
    summary.actionItems = {item, ActionItem{QUuid::createUuid(), "Call back", {}, {}, false, {}}};
    summary.extractedFacts = {ExtractedFact{QUuid::createUuid(), "Budget is 10k", true}};
    summary.dealNotes = DealNotes{"CRM", "10k", {}, {"Anna"}, {"Rival"}, {}, "Demo"};
    session.meetingSummary = summary;
    session.summaryFailed = true;
    session.notes = QStringLiteral("notes");
    session.accountID = QUuid::createUuid();
    session.contactID = QUuid::createUuid();
    return session;
}

// The record as its file holds it, to change in a test; the same record on every call.
QJsonObject fullObject()
{
    // Static because fullRecord makes new UUIDs on each call; without it, two files built within
    // one test would differ in more than the intended change.
    static const QJsonObject object = Json::parseObject(encodeCallSession(fullRecord()));
    return object;
}

// toObject returns a copy, so the changed summary has to be stored back or the change would be
// lost.
QJsonObject withSummary(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject object = fullObject();
    QJsonObject summary = object["meetingSummary"].toObject();
    change(summary);
    object["meetingSummary"] = summary;
    return object;
}

// Goes through withSummary, so the copy is stored back at both levels: notes into summary, summary
// into the record.
QJsonObject withDealNotes(const std::function<void(QJsonObject&)>& change)
{
    return withSummary([&](QJsonObject& summary) {
        QJsonObject notes = summary["dealNotes"].toObject();
        change(notes);
        summary["dealNotes"] = notes;
    });
}

QJsonObject with(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject object = fullObject();
    change(object);
    return object;
}

// Compact, to match the form encodeCallSession writes.
QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(CallSessionJson, FullRecordRoundTripsToIdenticalBytes)
{
    const CallSession original = fullRecord();
    const QByteArray encoded = encodeCallSession(original);
    // The line break inside the second turn's text must come out as an escape, so the output holds
    // no raw newline at all.
    EXPECT_FALSE(encoded.contains('\n')) << "output is compact";

    const CallSession decoded = decodeCallSession(encoded);
    EXPECT_EQ(encodeCallSession(decoded), encoded);

    // Equal bytes would not reveal a member that the encoder leaves out, since it would be missing
    // both times. The decoded values are therefore compared with the original ones too.
    EXPECT_EQ(decoded.id, meetingId);
    // An exact comparison of doubles is meant here: the text in the file has to give back the same
    // value, not a near one.
    EXPECT_EQ(decoded.startedAt, 725760000.123456789);
    EXPECT_EQ(decoded.themStartedAt, 725760000.000123);
    EXPECT_EQ(decoded.status, original.status);
    EXPECT_EQ(decoded.title, original.title);
    EXPECT_EQ(decoded.sessionDirectory, original.sessionDirectory);
    EXPECT_EQ(decoded.youRecordingURL.toLocalFile(), original.youRecordingURL.toLocalFile());
    EXPECT_EQ(decoded.pauseMarkers, original.pauseMarkers);
    // Ends the test if a turn is missing, because the next lines index into the list.
    ASSERT_EQ(decoded.mergedTranscript.size(), 2);
    EXPECT_EQ(decoded.mergedTranscript[1].text, "Hi! Line\nbreak");
    EXPECT_EQ(decoded.mergedTranscript[1].end, 3.0000001);
    EXPECT_EQ(decoded.finalTalkFraction, original.finalTalkFraction);
    ASSERT_TRUE(decoded.meetingSummary);
    EXPECT_EQ(decoded.meetingSummary->actionItems[0].remindersIdentifier, "reminder-1.ics");
    EXPECT_FALSE(decoded.meetingSummary->actionItems[1].owner);
    EXPECT_EQ(decoded.meetingSummary->dealNotes, original.meetingSummary->dealNotes);
    EXPECT_EQ(decoded.accountID, original.accountID);
    EXPECT_EQ(decoded.summaryOnly, true);
}

TEST(CallSessionJson, NewRecordStartsRecordingWithNothingSet)
{
    const CallSession session =
        CallSession::makeNew(meetingId, QUrl("file:///r/"), QUrl("file:///r/you.wav"),
                             QUrl("file:///r/them.wav"), false, 725760000);
    const QJsonObject object = Json::parseObject(encodeCallSession(session));
    // A status is an object whose single key names the case; a case without data has an empty
    // object as its value.
    EXPECT_EQ(object["status"].toObject(), QJsonObject({{"recording", QJsonObject()}}));
    EXPECT_EQ(object["summaryOnly"], QJsonValue(false));
    EXPECT_EQ(object["startedAt"], QJsonValue(725760000));
    for (const char* absent :
         {"youStartedAt", "themStartedAt", "pausedAt", "finalTalkFraction", "youLanguage",
          "themLanguage", "meetingSummary", "accountID", "contactID"}) {
        EXPECT_FALSE(object.contains(absent)) << absent << " must be left out, not null";
    }
    // The count also catches an additional member that the list above does not name.
    EXPECT_EQ(object.size(), 16);
}

TEST(CallSessionJson, StatusesAreWrittenAndReadAsCases)
{
    const struct
    {
        CallSession::Status status;
        const char* json;
    } cases[] = {
        {CallSession::Status::done(), R"({"done":{}})"},
        {CallSession::Status::queued(), R"({"queued":{}})"},
        {CallSession::Status::failed("Recording never started cleanly."),
         R"({"failed":{"_0":"Recording never started cleanly."}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        CallSession session = fullRecord();
        session.status = c.status;
        // The search text has no space after the colon, so it relies on the compact output.
        EXPECT_TRUE(encodeCallSession(session).contains("\"status\":" + QByteArray(c.json)));
        const QByteArray file =
            bytes(with([&](QJsonObject& o) { o["status"] = Json::parseObject(c.json); }));
        EXPECT_EQ(decodeCallSession(file).status, c.status);
    }
    // The message is part of a status's equality, and a failure with an empty message still
    // differs from another case.
    EXPECT_NE(CallSession::Status::failed("a"), CallSession::Status::failed("b"));
    EXPECT_NE(CallSession::Status::failed(""), CallSession::Status::done());
}

TEST(CallSessionJson, ReadsWhatTheFormatAllows)
{
    const auto summaryOnlyAbsent =
        decodeCallSession(bytes(with([](QJsonObject& o) { o.remove("summaryOnly"); })));
    // summaryOnly is optional, so this checks that it is unset, which is not the same as holding
    // false.
    EXPECT_FALSE(summaryOnlyAbsent.summaryOnly);

    // For an optional member null means the same as a missing one, and an unknown member does not
    // stop the read.
    const auto nulls = decodeCallSession(bytes(with([](QJsonObject& o) {
        o["youLanguage"] = QJsonValue::Null;
        o["accountID"] = QJsonValue::Null;
        o["meetingSummary"] = QJsonValue::Null;
        o["unknownMember"] = QJsonArray{1, 2};
    })));
    EXPECT_FALSE(nulls.youLanguage);
    EXPECT_FALSE(nulls.accountID);
    EXPECT_FALSE(nulls.meetingSummary);

    // The same rules two levels down, in the deal notes: null and missing both leave a member
    // unset, and its neighbours are still read.
    const auto extras = decodeCallSession(bytes(withDealNotes([](QJsonObject& notes) {
        notes["need"] = QJsonValue::Null;
        notes.remove("budget");
        notes["extra"] = "ignored";
    })));
    EXPECT_FALSE(extras.meetingSummary->dealNotes->need);
    EXPECT_FALSE(extras.meetingSummary->dealNotes->budget);
    EXPECT_EQ(extras.meetingSummary->dealNotes->nextStep, "Demo");

    const auto doneWithExtra = decodeCallSession(bytes(with([](QJsonObject& o) {
        // Content inside the "done" object is ignored, and so is a key that names no known case.
        // One known case is left, so the status is valid.
        o["status"] = QJsonObject{{"done", QJsonObject{{"ignored", 1}}}, {"x", 1}};
        o["totalPausedDuration"] = 3; // an integer is a fine float
    })));
    EXPECT_EQ(doneWithExtra.status, CallSession::Status::done());
    EXPECT_EQ(doneWithExtra.totalPausedDuration, 3.0);
}

TEST(CallSessionJson, LowerCaseUuidsReadAndAreWrittenUpperCase)
{
    QByteArray file = encodeCallSession(fullRecord());
    const QByteArray upperId = Json::fromUuid(meetingId).toLatin1();
    // Changes the whole id only. The folder name holds just its first eight characters and
    // therefore stays as it is.
    file.replace(upperId, upperId.toLower());
    // Guards the test itself: had replace found nothing, the file would still be in upper case and
    // the checks below would prove nothing.
    ASSERT_TRUE(file.contains(upperId.toLower()));

    const CallSession session = decodeCallSession(file);
    EXPECT_EQ(session.id, meetingId);
    const QByteArray rewritten = encodeCallSession(session);
    EXPECT_TRUE(rewritten.contains(upperId));
    EXPECT_FALSE(rewritten.contains(upperId.toLower()));
}

// Each row breaks one thing and expects an exception instead of a partly filled record. An
// optional member may be missing or null, but if it has a value, the value must be valid: a
// contactID of "nope" fails the file.
TEST(CallSessionJson, RejectsBrokenFilesWhole)
{
    const struct
    {
        const char* why;
        QByteArray file;
    } cases[] = {
        {"not JSON", "{\"id\":"},
        {"an array", "[]"},
        {"empty file", ""},
        {"notes missing", bytes(with([](QJsonObject& o) { o.remove("notes"); }))},
        {"title null", bytes(with([](QJsonObject& o) { o["title"] = QJsonValue::Null; }))},
        {"title a number", bytes(with([](QJsonObject& o) { o["title"] = 3; }))},
        {"0 as a Boolean", bytes(with([](QJsonObject& o) { o["summaryFailed"] = 0; }))},
        {"optional Boolean as a string",
         bytes(with([](QJsonObject& o) { o["summaryOnly"] = "true"; }))},
        {"braced UUID",
         bytes(with([](QJsonObject& o) { o["id"] = "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"; }))},
        {"bad contact UUID", bytes(with([](QJsonObject& o) { o["contactID"] = "nope"; }))},
        {"not a URL", bytes(with([](QJsonObject& o) { o["youRecordingURL"] = "http://[::1"; }))},
        {"marker not a number", bytes(with([](QJsonObject& o) {
             // One wrong element rejects the list, and with it the file; it is not skipped.
             o["pauseMarkers"] = QJsonArray{1, "2"};
         }))},
        {"turn without end", bytes(with([](QJsonObject& o) {
             QJsonArray turns = o["mergedTranscript"].toArray();
             // Arrays and objects are taken out as copies, so the turn goes back into the array
             // and the array into the record.
             QJsonObject turn = turns[0].toObject();
             turn.remove("end");
             turns[0] = turn;
             o["mergedTranscript"] = turns;
         }))},
        {"summary without extractedFacts",
         bytes(withSummary([](QJsonObject& s) { s.remove("extractedFacts"); }))},
        {"action item without done", bytes(withSummary([](QJsonObject& s) {
             QJsonArray items = s["actionItems"].toArray();
             QJsonObject item = items[0].toObject();
             item.remove("done");
             items[0] = item;
             s["actionItems"] = items;
         }))},
        {"deal notes without competitors",
         bytes(withDealNotes([](QJsonObject& n) { n.remove("competitors"); }))},
        {"deal notes with a null list",
         bytes(withDealNotes([](QJsonObject& n) { n["objections"] = QJsonValue::Null; }))},
        {"failed without _0", bytes(with([](QJsonObject& o) {
             // Unlike "done", "failed" needs its data: an empty object under it is rejected.
             o["status"] = QJsonObject{{"failed", QJsonObject()}};
         }))},
        {"status a string", bytes(with([](QJsonObject& o) { o["status"] = "done"; }))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(decodeCallSession(c.file), JsonError);
    }
}

// Different spellings of one record must decode to the same values, so encoding them again must
// give the bytes in full. The second half lists files that must be refused.
TEST(CallSessionJson, EveryWayOfWritingTheSameRecordReadsAlike)
{
    const CallSession record = decodeCallSession(bytes(fullObject()));
    const QByteArray full = encodeCallSession(record);
    QByteArray escapedKeys = full;
    escapedKeys.replace("\"notes\"", "\"no\\u0074es\"");
    QByteArray escapedText = full;
    escapedText.replace("\"Hello there.\"", "\"Hell\\u006f there\\u002e\"");
    QByteArray escapedValues = full;
    escapedValues.replace("\"Speaker 1\"", "\"Sp\\u00e9aker \\ud83d\\ude00 \\/ \\\" \\t\"");
    QByteArray spaced = full;
    // Neither pattern occurs inside a string value of this record, so the added whitespace lands
    // between tokens only.
    spaced.replace("\",", "\" ,\n\t").replace("\":", "\" : ");
    const QByteArray accepted[] = {
        full,
        escapedKeys,
        escapedText,

        spaced,
        "\xEF\xBB\xBF" + full,
        full + " \n",
        bytes(with([](QJsonObject& o) {
            // Extra content in the status is accepted but dropped on saving, since the result has
            // to equal full. Unknown members elsewhere in the record are kept.
            o["status"] =
                QJsonObject{{"failed", QJsonObject{{"_0", "Recording never started cleanly."},
                                                   {"x", QJsonArray{}}}},
                            {"zzz", 1}};
        })),
        // A repeated member counts with its last value.
        QByteArray(full).replace("\"status\":{\"failed\":",
                                 "\"status\":{\"failed\":{},\"failed\":"),
        QByteArray(full).replace("\"title\":", "\"title\":\"Old\",\"title\":"),
    };
    for (const QByteArray& file : accepted) {
        SCOPED_TRACE(file.left(120).toStdString());
        EXPECT_EQ(encodeCallSession(decodeCallSession(file)), full);
    }
    CallSession speaker = record;
    // The same text as in escapedValues, but given as characters, to show that the escapes were
    // decoded.
    speaker.mergedTranscript[1].speaker = QString::fromUtf8("Spéaker 😀 / \" \t");
    EXPECT_EQ(encodeCallSession(decodeCallSession(escapedValues)), encodeCallSession(speaker));

    const CallSession numbers = decodeCallSession(bytes(with([](QJsonObject& o) {
        o["totalPausedDuration"] = 1e300;
        // Covers a negative zero, a whole number too large for a signed 64-bit integer, and
        // 1e-320, which lies below the normal range of a double.
        o["pauseMarkers"] = QJsonArray{-0.0, 12345678901234567890.0, 1e-320};
    })));
    EXPECT_EQ(numbers.totalPausedDuration, 1e300);
    // 0.0 and -0.0 compare equal, so this says nothing about the sign of the zero.
    EXPECT_EQ(numbers.pauseMarkers, (QList<double>{0.0, 12345678901234567890.0, 1e-320}));

    // The nesting is balanced and therefore well-formed, but 5000 levels exceed the depth the
    // reader accepts, even in a member it does not know.
    QByteArray deep = full;
    deep.replace("\"notes\":",
                 "\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + ",\"notes\":");
    // Many of the errors sit in the unknown member "x", which shows that values the record does
    // not use are still checked: 01 has a leading zero, and 1e999 does not fit a double. The last
    // entry is valid JSON but lacks the required members.
    const QByteArray rejected[] = {
        full + "x",
        full + full,
        QByteArray(full).replace("\"Hello there.\"", "\"Hello \xff\""),
        QByteArray(full).replace("\"Hello there.\"", "\"Hello \\u12\""),
        QByteArray(full).replace("\"notes\":", "\"x\":01,\"notes\":"),
        QByteArray(full).replace("\"notes\":", "\"x\":NaN,\"notes\":"),
        QByteArray(full).replace("\"notes\":", "\"x\":1e999,\"notes\":"),
        QByteArray(full).replace("\"notes\":", "\"x\":[1,],\"notes\":"),
        QByteArray(full).replace("\"notes\":", "\"x\":tru,\"notes\":"),
        QByteArray(full).replace("\"notes\":", "\"x\":{\"a\"},\"notes\":"),
        deep,
        full.left(full.size() / 2),
        "{}",
    };
    for (const QByteArray& file : rejected) {
        SCOPED_TRACE(file.left(120).toStdString());
        EXPECT_THROW(decodeCallSession(file), JsonError);
    }
}

// Members a newer version added, at every level of the record, are written back where Qt
// would write them, however the file spaced them, and stay through an edit.
TEST(CallSessionJson, MembersThisVersionDoesNotKnowAreKept)
{
    const QJsonValue values[] = {
        QJsonArray{QJsonArray{QJsonObject{{"a", QJsonArray{1, true, QJsonValue::Null}}}}},
        QJsonObject{{"z", "spaced \" : , \\ \n"}, {"a", QJsonObject()}},
        0.5,
        "text",
        QJsonValue::Null,
        false,
    };
    // Chosen for their place in the sorted output: "aaFirst" comes before the known names,
    // "moodScore" among them and "zzLast" after them. The others need an escape or lie outside
    // ASCII.
    const QString names[] = {"aaFirst", "moodScore", "zzLast", "ke\"y", QString::fromUtf8("ключ")};
    QJsonObject file = fullObject();
    const auto addAll = [&](QJsonObject& object) {
        // The remainder keeps the index in range should there be more names than values.
        for (std::size_t i = 0; i < std::size(names); ++i)
            object[names[i]] = values[i % std::size(values)];
    };
    const auto addToEach = [&](QJsonObject& object, const QString& key) {
        QJsonArray array = object[key].toArray();
        // QJsonValueRef is a proxy for the array slot, so although the loop variable is a copy,
        // assigning to it changes the array.
        for (QJsonValueRef element : array) {
            QJsonObject record = element.toObject();
            addAll(record);
            element = record;
        }
        object[key] = array;
    };
    addAll(file);
    addToEach(file, "mergedTranscript");
    QJsonObject summary = file["meetingSummary"].toObject();
    addAll(summary);
    addToEach(summary, "actionItems");
    addToEach(summary, "extractedFacts");
    QJsonObject notes = summary["dealNotes"].toObject();
    addAll(notes);
    // The copies are stored back from the inside out: had summary gone into file first, the
    // changed notes would be missing there.
    summary["dealNotes"] = notes;
    file["meetingSummary"] = summary;

    const QByteArray compact = QJsonDocument(file).toJson(QJsonDocument::Compact);
    const QByteArray indented = QJsonDocument(file).toJson(QJsonDocument::Indented);
    // The indented file has the same content with different spacing, so both must be saved as the
    // same compact bytes, including inside the unknown values.
    for (const QByteArray& stored : {compact, indented}) {
        SCOPED_TRACE(stored.left(60).toStdString());
        EXPECT_EQ(encodeCallSession(decodeCallSession(stored)), compact);
    }

    // An edit keeps them, at every level.
    CallSession edited = decodeCallSession(indented);
    edited.title = "Renamed";
    // Only the title may differ. If an edit lost or moved an unknown member at some level, the
    // bytes would no longer match.
    QJsonObject expected = file;
    expected["title"] = "Renamed";
    EXPECT_EQ(encodeCallSession(edited), QJsonDocument(expected).toJson(QJsonDocument::Compact));

    // A repeated unknown member counts with its last value, as a known one does.
    const QByteArray repeated =
        QByteArray(compact).replace("\"zzLast\":", "\"zzLast\":[\"old\"],\"zzLast\":");
    // replace changes each occurrence, so the old value is repeated in front of the current one at
    // every level that has this member, not just at the top.
    EXPECT_EQ(encodeCallSession(decodeCallSession(repeated)), compact);
}

// A member name that starts with a byte-order mark is not the name without it: it stays an
// unknown member, however the file spells it, and is written back as it was read.
TEST(CallSessionJson, AnUnknownNameWithAByteOrderMarkKeepsItThroughSaves)
{
    CallSession meeting = fullRecord();
    // With no account in the file, a decoded accountID could only come from misreading the marked
    // name.
    meeting.accountID.reset();
    const QByteArray plain = encodeCallSession(meeting);
    const QByteArray account = "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"";
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString accountID = QChar(0xFEFF) + QStringLiteral("accountID");
    const struct
    {
        const char* why;
        QByteArray name; // as the file writes it, quotes included
        QString read;
    } cases[] = {
        {"escaped", "\"\\ufeffaccountID\"", accountID},
        {"as UTF-8", "\"" + bom + "accountID\"", accountID},
        {"as UTF-8 before an escape", "\"" + bom + "account\\u0049D\"", accountID},
        {"after an escape", "\"\\u0061" + bom + "b\"", QStringLiteral("a\uFEFFb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Position 1 is just after the opening brace, so the new member comes first and needs a
        // comma behind it.
        const QByteArray file = QByteArray(plain).insert(1, c.name + ":" + account + ",");
        const CallSession loaded = decodeCallSession(file);
        // If the mark were dropped, the name would match accountID and its value, a valid UUID,
        // would be taken.
        EXPECT_FALSE(loaded.accountID) << "tagged to an account";

        const QByteArray saved = encodeCallSession(loaded);
        QJsonObject expected = Json::parseObject(plain);
        expected[c.read] = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
        // Also fixes the place of the marked name: it must be where a QJsonObject sorts it,
        // although the file had it first.
        EXPECT_EQ(saved, bytes(expected));

        // A second pass, because the saved file may spell the name differently from the one first
        // loaded.
        const CallSession reloaded = decodeCallSession(saved);
        EXPECT_FALSE(reloaded.accountID);
        EXPECT_EQ(reloaded.otherMembers, loaded.otherMembers);
        EXPECT_EQ(encodeCallSession(reloaded), saved);
    }
}

// The number that matters is that of known cases: "finished" and a "done" with a byte-order mark
// in front count as none, so they give the same message as an empty object.
TEST(CallSessionJson, StatusWithOtherThanOneCaseGivesTheCountMessage)
{
    const QJsonObject statuses[] = {
        QJsonObject(),
        QJsonObject{{"done", QJsonObject()}, {"failed", QJsonObject{{"_0", "x"}}}},
        QJsonObject{{"finished", QJsonObject()}},
        QJsonObject{{QChar(0xFEFF) + QStringLiteral("done"), QJsonObject()}},
    };
    for (const QJsonObject& status : statuses) {
        const QByteArray file = bytes(with([&](QJsonObject& o) { o["status"] = status; }));
        try {
            // Written as try and catch because EXPECT_THROW checks the type of the exception but
            // not its message. Reaching the line after the call means that the file was accepted.
            decodeCallSession(file);
            ADD_FAILURE() << "accepted " << file.constData();
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
}

// JSON has no notation for NaN or infinity. Encoding fails instead of writing null as
// QJsonDocument does, both for a member of the record and for one inside a turn.
TEST(CallSessionJson, NonFiniteNumbersCannotBeEncoded)
{
    CallSession talk = fullRecord();
    talk.finalTalkFraction = std::nan("");
    EXPECT_THROW(encodeCallSession(talk), JsonError);

    CallSession turn = fullRecord();
    turn.mergedTranscript[0].end = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encodeCallSession(turn), JsonError);
}

// A meeting file is what QJsonDocument writes for the same object, and reads back unchanged.
TEST(CallSessionJson, FileBytesAreWhatQtWritesAndReadBackTheSame)
{
    CallSession minimal = CallSession::makeNew(meetingId, QUrl("file:///r/"), QUrl("file:///r/a"),
                                               QUrl("file:///r/b"), false, 0);
    // Leaves summaryOnly out as well, so the smallest form of the record is compared too.
    minimal.summaryOnly.reset();
    // Parses the file and writes it again through the shared JSON helpers; equal bytes mean the
    // same member order, escapes and number format.
    const auto asQtWritesIt = [](const QByteArray& file) {
        return Json::encode(Json::parseObject(file));
    };
    EXPECT_EQ(encodeCallSession(minimal), asQtWritesIt(encodeCallSession(minimal)));
    const QByteArray full = encodeCallSession(fullRecord());
    EXPECT_EQ(full, asQtWritesIt(full));

    // Includes both zeros, 2^53 and the next double above it (9007199254740994), 5e-324 as the
    // smallest positive double, and 1/3, which has no finite decimal form.
    const double numbers[] = {0.0,
                              -0.0,
                              1.0,
                              -3.0,
                              0.1,
                              1e-7,
                              1e21,
                              9007199254740992.0,
                              9007199254740994.0,
                              -1e-300,
                              5e-324,
                              1.0 / 3,
                              725760000.123456789,
                              123456789012.5,
                              1e16,
                              -9007199254740992.0};
    // Lone surrogates have no valid UTF-8 form, so they can survive only as escapes. The last text
    // has characters at the edges of the UTF-8 lengths: U+07FF is the last with two bytes, U+0800
    // the first with three.
    const QString texts[] = {"plain",
                             "quote \" backslash \\ slash /",
                             QString::fromUtf8("Åsa – 😀 日本"),
                             QString("controls \b\f\n\r\t") + QChar(0x01) + QChar(0x1f) +
                                 QChar(0x7f),
                             QString(),
                             QString(QChar(0xD800)) + "lone surrogate" + QChar(0xDC00),
                             QString("\u00ff\u07ff\u0800\uffff")};
    for (double number : numbers) {
        for (const QString& text : texts) {
            CallSession session = minimal;
            session.totalPausedDuration = number;
            session.pauseMarkers = {number, -number};
            session.title = text;
            session.mergedTranscript = {TranscriptTurn{QUuid(), text, text, number, number}};
            // Seventeen significant digits are enough to tell any two doubles apart, so the trace
            // names the exact number that failed.
            SCOPED_TRACE(QString::number(number, 'g', 17).toStdString() + " " + text.toStdString());
            const QByteArray file = encodeCallSession(session);
            // Qt reads a whole number past 2^53 as an integer and writes it out in full.
            if (std::abs(number) < 9007199254740992.0) {
                EXPECT_EQ(file, asQtWritesIt(file));
            }
            // Reading back is checked for every number, including those from 2^53 up that the byte
            // comparison skips, such as 1e16.
            const CallSession decoded = decodeCallSession(file);
            EXPECT_EQ(decoded.title, text);
            EXPECT_EQ(decoded.mergedTranscript[0].text, text);
            EXPECT_EQ(decoded.totalPausedDuration, number);
            ASSERT_EQ(decoded.pauseMarkers.size(), 2);
            EXPECT_EQ(decoded.pauseMarkers[0], number);
            EXPECT_EQ(decoded.pauseMarkers[1], -number);
        }
    }
}
