// Live chunked transcription against the whisper-server stand-in as a real child process.

#include "transcription/LiveTranscriber.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"

#include "TranscriptionTestSupport.h"
#include "records/CallLanguages.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// Makes 100 ms of sound: 1600 samples at 16 kHz, 4800 at 48 kHz. The 440 Hz tone fits 44 whole
// periods into that time, so buffers fed one after another join without a jump although each
// starts at phase zero.
PcmBuffer buffer(bool tone, double rate = 16000)
{
    PcmBuffer result;
    result.sampleRate = rate;
    result.samples.resize(qsizetype(rate / 10));
    if (tone) {
        for (qsizetype i = 0; i < result.samples.size(); ++i)
            result.samples[i] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
    }
    return result;
}

class LiveTranscription : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before a server starts, as it also sets the directory in which the app looks
        // for its programs.
        test::installStandins({"whisper-server"});
        log = test::freshStandinLog();
    }

    void TearDown() override
    {
        if (server)
            server->stop();
    }

    // A ready server and a transcriber on a fake clock; buffers are 100 ms apart on that clock.
    // Call it under ASSERT_NO_FATAL_FAILURE: a server that never became ready leaves no
    // transcriber to feed.
    void start(const QString& modelName, const QStringList& directives)
    {
        const int port = test::freePort();
        // writeModel() runs once, while the lambda is being built; the server then gets the same
        // path each time it asks.
        server = std::make_unique<LiveWhisperServer>(
            [model = test::writeModel(modelName, directives)] { return model; }, port);
        client = std::make_unique<LiveWhisperClient>(port);
        server->start();
        // A copy of the future, which stays usable whatever the server later does with its own.
        const QFuture<bool> ready = *server->ready();
        ASSERT_TRUE(test::waitUntil([&] { return ready.isFinished(); }, 25000));
        ASSERT_TRUE(ready.result()) << test::startFailure(server->process(), log);
        transcriber = std::make_unique<LiveTranscriber>(client.get(), server.get());
        transcriber->setClock([this] { return now; });
        // The watchdog runs on real time while the transcriber reads the fake clock, so a short
        // interval lets a test that moves `now` see the effect within milliseconds.
        transcriber->setWatchdogInterval(5ms);
        QObject::connect(transcriber.get(), &LiveTranscriber::utteranceComplete,
                         [this](const QString& text) { utterances << text; });
        QObject::connect(transcriber.get(), &LiveTranscriber::languageKept,
                         [this](const QString& code) { kept << code; });
    }

    // The clock moves after the buffer is taken in: the first buffer arrives at 0 ms, the 36th at
    // 3500 ms. On return `now` stands at the end of the last buffer.
    void feed(bool active, int buffers, double rate = 16000)
    {
        for (int i = 0; i < buffers; ++i) {
            transcriber->ingest(buffer(active, rate), active);
            now += 100ms;
        }
    }

    QList<QJsonObject> requests() { return test::standinLog(log, "inference"); }

    static QString field(const QJsonObject& request, const char* name)
    {
        return request.value("fields").toObject().value(name).toString();
    }

    QString log;
    std::unique_ptr<LiveWhisperServer> server;
    std::unique_ptr<LiveWhisperClient> client;
    // Declared after the server and client, whose raw pointers it holds, so it is destroyed before
    // them.
    std::unique_ptr<LiveTranscriber> transcriber;
    // Read by the transcriber through the lambda given to setClock(), so a test advances time by
    // changing it.
    LiveTranscriber::Clock::time_point now{};
    QStringList utterances;
    QStringList kept;
};

} // namespace

TEST(LiveChunk, WaveHeader)
{
    const QByteArray wav = LiveTranscriber::wav({1, -1, 256});
    // Three 16-bit samples are 6 data bytes, so the RIFF size is 36 + 6 = 42 (0x2a). The rate
    // 16000 is 0x3e80 and the byte rate 32000 is 0x7d00, low byte first. The length 44 is given
    // because the text contains zero bytes.
    const QByteArray header("RIFF\x2a\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0"
                            "\x02\0\x10\0data\x06\0\0\0",
                            44);
    EXPECT_EQ(wav, header + QByteArray("\x01\0\xff\xff\0\x01", 6));
    // 3.5 s at 16 kHz: 56000 samples of 2 bytes plus the 44 header bytes.
    EXPECT_EQ(LiveTranscriber::wav(std::vector<int16_t>(56000)).size(), 112044);
}

TEST_F(LiveTranscription, SpeechBecomesOneUtteranceAfterThePause)
{
    ASSERT_NO_FATAL_FAILURE(start("whisper-base.en.bin", {R"(reply {"text": "first part"})",
                                                          R"(reply {"text": "second part"})",
                                                          R"(reply {"text": "third part"})"}));
    // 9 s of speech: two chunks close at 3.5 s each; the pause closes the third early.
    feed(true, 90);
    // Speech leaves 90 - 2 * 36 = 18 buffers for the third chunk. The fifteenth silent buffer
    // arrives 1.5 s after the last speech.
    feed(false, 15);
    ASSERT_TRUE(test::waitUntil([&] { return !utterances.isEmpty(); }));
    EXPECT_EQ(utterances, QStringList{"first part second part third part"});

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    // In buffers of 1600 samples these are 36, 36 and 32. A full chunk includes the buffer that
    // arrives at 3.5 s; the last one has 18 buffers of speech and 14 of silence.
    const int samples[] = {57600, 57600, 51200};
    // Each prompt is the utterance so far, so a chunk can go out only after the one before it was
    // answered.
    const char* prompts[] = {"", "first part", "first part second part"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].value("samples").toInt(), samples[i]);
        EXPECT_EQ(field(sent[i], "language"), "en");
        EXPECT_EQ(field(sent[i], "response_format"), "text");
        EXPECT_EQ(field(sent[i], "prompt"), prompts[i]);
    }
    // An English-only model has no language to settle.
    EXPECT_TRUE(kept.isEmpty());
}

TEST_F(LiveTranscription, SilenceIsNeverSent)
{
    ASSERT_NO_FATAL_FAILURE(start("whisper-base.en.bin", {}));
    feed(false, 60);
    // Moves the clock far past the pause, so the watchdog gets its chance to send something too.
    now += 3s;
    // A condition that stays false makes this a plain wait that still runs the event loop. Without
    // it a wrongly sent request would have no time to show up.
    test::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(utterances.isEmpty());
}

TEST_F(LiveTranscription, ServerThatIsNotReadyGivesNoUtterance)
{
    ASSERT_NO_FATAL_FAILURE(start("whisper-base.en.bin", {}));
    server->stop();
    // Four seconds are enough for one chunk to close by length; the silence after it covers
    // closing by the pause.
    feed(true, 40);
    feed(false, 20);
    now += 3s;
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(utterances.isEmpty());
}

TEST_F(LiveTranscription, MultilingualModelSettlesTheLanguage)
{
    CallLanguages::setSelected({"en", "sv"});
    const QString swedish =
        R"(reply {"text": "hej och välkommen hit", "language_probabilities": {"sv": 0.9, "en": 0.1}})";
    ASSERT_NO_FATAL_FAILURE(
        start("whisper-small-q5_1.bin", {swedish, swedish, R"(reply {"text": "tack så mycket"})"}));
    // 108 buffers are exactly three full chunks of 36, so the silence that follows ends the
    // utterance without adding a fourth request.
    feed(true, 108);
    feed(false, 16);
    ASSERT_TRUE(test::waitUntil([&] { return !utterances.isEmpty(); }));

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(field(sent[0], "language"), "en"); // no evidence yet: the first allowed
    EXPECT_EQ(field(sent[0], "response_format"), "verbose_json");
    EXPECT_EQ(field(sent[1], "language"), "sv"); // the evidence so far
    EXPECT_EQ(field(sent[1], "response_format"), "verbose_json");
    EXPECT_EQ(field(sent[2], "language"), "sv"); // kept after two confident samples
    EXPECT_EQ(field(sent[2], "response_format"), "text");
    EXPECT_EQ(kept, QStringList{"sv"});
    EXPECT_EQ(transcriber->language(), "sv");

    // A reset forgets the language that was kept, not just the text.
    transcriber->reset();
    EXPECT_FALSE(transcriber->language().has_value());
}

TEST_F(LiveTranscription, ResetDropsTheAnswerInFlight)
{
    ASSERT_NO_FATAL_FAILURE(
        start("whisper-base.en.bin", {R"(reply {"text": "stale words", "delay_ms": 400})",
                                      R"(reply {"text": "fresh words"})"}));
    feed(true, 36); // the chunk closes and its request goes out
    transcriber->reset();
    // Fed while the first answer is still held back by its 400 ms delay, so the old request and
    // the new speech overlap.
    feed(true, 20);
    feed(false, 16);
    ASSERT_TRUE(test::waitUntil([&] { return !utterances.isEmpty(); }));
    // Gives a stale utterance time to arrive late before the list is checked.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(utterances, QStringList{"fresh words"});
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2);
    // The stale text must not return as context either, so the prompt is empty.
    EXPECT_EQ(field(sent[1], "prompt"), "");
}

TEST_F(LiveTranscription, ResumingWithinThePauseContinuesTheUtterance)
{
    ASSERT_NO_FATAL_FAILURE(start("whisper-base.en.bin",
                                  {R"(reply {"text": "first"})", R"(reply {"text": "second"})"}));
    feed(true, 30);
    // One second of silence, shorter than the pause that ends an utterance.
    feed(false, 10);
    feed(true, 30);
    // Buffers stop: the watchdog finds the pause.
    now += 2s;
    ASSERT_TRUE(test::waitUntil([&] { return !utterances.isEmpty(); }));
    EXPECT_EQ(utterances, QStringList{"first second"});
    // The 7 s in total pass the chunk length once; the watchdog closes the rest, and both answers
    // join into one utterance.
    EXPECT_EQ(requests().size(), 2);
}

TEST_F(LiveTranscription, ResumingAfterThePauseStartsANewUtterance)
{
    ASSERT_NO_FATAL_FAILURE(start("whisper-base.en.bin",
                                  {R"(reply {"text": "first"})", R"(reply {"text": "second"})"}));
    feed(true, 30);
    // The sixteenth silent buffer arrives 1.6 s after the last speech, past the pause.
    feed(false, 16);
    ASSERT_TRUE(test::waitUntil([&] { return utterances.size() == 1; }));
    feed(true, 20);
    now += 2s;
    ASSERT_TRUE(test::waitUntil([&] { return utterances.size() == 2; }));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(utterances, (QStringList{"first", "second"}));
}

TEST_F(LiveTranscription, RealTimeMicrophoneAt48kHz)
{
    ASSERT_NO_FATAL_FAILURE(start("whisper-base.en.bin", {}));
    // Switched before the first buffer, so no time point of the fake clock is ever compared with a
    // real one.
    transcriber->setClock([] { return LiveTranscriber::Clock::now(); });
    transcriber->setWatchdogInterval(250ms);
    // Two seconds of speech in real time, then the buffers stop.
    for (int i = 0; i < 20; ++i) {
        transcriber->ingest(buffer(true, 48000), true);
        // Spaces the buffers as a microphone would, and keeps the event loop running meanwhile.
        test::waitUntil([] { return false; }, 100);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !utterances.isEmpty(); }, 8000));
    ASSERT_EQ(utterances.size(), 1);
    // The stand-in answers one word per active 100 ms of the 16 kHz chunk it received.
    const QStringList words = utterances[0].split(' ');
    EXPECT_GE(words.size(), 18);
    EXPECT_LE(words.size(), 20);
    EXPECT_EQ(words.first(), "w1");
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1);
    // Two seconds at 16 kHz, less what the resampler still holds back.
    EXPECT_GE(sent[0].value("samples").toInt(), 31000);
    EXPECT_LE(sent[0].value("samples").toInt(), 32000);
}
