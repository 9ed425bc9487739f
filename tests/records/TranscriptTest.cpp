/*
 * Checks that a decoded transcript is shared between copies of a CallSession, both when one copy
 * is changed and when several threads use it at once. readMeeting() builds a session, encodes it
 * and decodes it again, so the tests work on turns that came from bytes. Comparing encoded bytes
 * then shows whether a session still holds what was read.
 */
#include "records/Transcript.h"
#include "records/CallSession.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace quillmere;

namespace {

// A meeting as its file holds it, with `turns` turns, read back. Every third turn has a member
// a newer version added.
CallSession readMeeting(int turns)
{
    CallSession meeting =
        CallSession::makeNew(QUuid::createUuid(), QUrl("file:///r/"), QUrl("file:///r/you.wav"),
                             QUrl("file:///r/them.wav"), false, 725760000.0);
    meeting.status = CallSession::Status::done();
    for (int i = 0; i < turns; ++i) {
        // The text carries quotes, a line break and characters outside ASCII and the 16-bit range,
        // so the encoding has to escape or preserve them all. Turn 1, for example, is spoken by
        // "Speaker 1" from 2.5 to 4.5.
        meeting.mergedTranscript.append(TranscriptTurn{
            QUuid::createUuid(), i % 2 ? "Speaker 1" : "You",
            QStringLiteral("Turn %1 \"quoted\"\n\u00e9 \U0001F600").arg(i), i * 2.5, i * 2.5 + 2});
        // A remainder of 1 picks turns 1, 4, 7 and so on; with three turns only turn 1 gets the
        // extra member.
        if (i % 3 == 1)
            meeting.mergedTranscript[i].otherMembers.insert("moodScore", QByteArray::number(i));
    }
    const QByteArray bytes = encodeCallSession(meeting);
    CallSession read = decodeCallSession(bytes);
    // Encoding again must give identical bytes, extra members included. EXPECT is used because
    // ASSERT cannot return from a function with a result.
    EXPECT_EQ(encodeCallSession(read), bytes);
    return read;
}

} // namespace

TEST(Transcript, CopiesOfAReadTranscriptShareItUntilOneIsChanged)
{
    const CallSession read = readMeeting(3);
    ASSERT_EQ(read.mergedTranscript.size(), 3);
    EXPECT_FALSE(read.mergedTranscript.isEmpty());
    const QByteArray bytes = encodeCallSession(read);

    // The copies are what is tested: they share what was read until one is changed.
    const CallSession looked = read; // NOLINT(performance-unnecessary-copy-initialization)
    CallSession edited = read;
    CallSession cleared = read;
    EXPECT_EQ(looked.mergedTranscript[2].text,
              QStringLiteral("Turn 2 \"quoted\"\n\u00e9 \U0001F600"));
    EXPECT_EQ(looked.mergedTranscript[1].speaker, "Speaker 1");
    EXPECT_EQ(looked.mergedTranscript[1].end, 4.5);
    // Looking at the turns changes nothing that a sync compares.
    EXPECT_TRUE(looked.mergedTranscript.isSharedWith(read.mergedTranscript));

    // One copy is changed through a single turn and another by clearing the list; neither may
    // reach the turns held by read and looked.
    edited.mergedTranscript[0].text = "Changed";
    cleared.mergedTranscript.clear();
    EXPECT_FALSE(edited.mergedTranscript.isSharedWith(read.mergedTranscript));
    EXPECT_TRUE(cleared.mergedTranscript.isEmpty());
    EXPECT_EQ(edited.mergedTranscript[0].text, "Changed");
    EXPECT_EQ(edited.mergedTranscript[1].text, read.mergedTranscript[1].text);
    // The others still hold what was read.
    EXPECT_EQ(encodeCallSession(read), bytes);
    EXPECT_EQ(encodeCallSession(looked), bytes);
    EXPECT_TRUE(looked.mergedTranscript.isSharedWith(read.mergedTranscript));
}

TEST(Transcript, ThreadsFirstUsingOneTranscriptTogetherGetTheSameTurns)
{
    const CallSession read = readMeeting(200);
    const QByteArray bytes = encodeCallSession(read);
    std::vector<CallSession> copies(8, read);
    // Sized before the threads start, so each thread writes only its own slot and no lock is
    // needed; the joins make the writes visible here.
    std::vector<const QList<TranscriptTurn>*> seen(copies.size());
    std::vector<std::thread> threads;
    threads.reserve(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
        threads.emplace_back(
            [&, i] { seen[i] = &std::as_const(copies[i]).mergedTranscript.turns(); });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < copies.size(); ++i) {
        // Equal addresses prove that the copies return one and the same list, not just lists with
        // equal content.
        EXPECT_EQ(seen[i], seen[0]) << i;
        EXPECT_EQ(encodeCallSession(copies[i]), bytes) << i;
    }
    // Stops the test before at(199) could run past the end.
    ASSERT_EQ(seen[0]->size(), 200);
    EXPECT_EQ(seen[0]->at(199).text, QStringLiteral("Turn 199 \"quoted\"\n\u00e9 \U0001F600"));
}
