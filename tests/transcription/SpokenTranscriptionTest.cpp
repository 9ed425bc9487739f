// Speech synthesized by espeak-ng, recognized by the whisper stand-ins' PocketSphinx mode, read
// back through the app's own post-call and live transcription clients.

#include "transcription/LiveTranscriber.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"
#include "transcription/WhisperTranscriber.h"

#include "TranscriptionTestSupport.h"
#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/SpokenAudio.h"

#include <gtest/gtest.h>

using namespace quillmere;
using WhisperTranscriber::Word;

namespace {

// These sentences serve as the spoken input, the recogniser's phrases and the expected result, so
// changing one changes all three together. The last phrase is never spoken here; it gives the
// recogniser a wrong choice it could make.
const QString question = QStringLiteral("What is the price of the premium plan?");
const QString promise = QStringLiteral("We will send the contract on Friday.");
const QStringList phrases = {question, promise,
                             QStringLiteral("Hello, thanks for joining the call today.")};

// Whether `heard` holds every word of `said` in order, with at most `extra` words besides.
bool heardAsSaid(const QStringList& heard, const QStringList& said, qsizetype extra)
{
    // `at` counts the words of `said` matched so far. With "a b" said and "a x b" heard it goes 1,
    // 1, 2, and the one surplus word passes if `extra` is 1 but not if it is 0. A missing or
    // swapped word leaves `at` short of the end.
    qsizetype at = 0;
    for (const QString& word : heard)
        if (at < said.size() && word == said[at])
            ++at;
    return at == said.size() && heard.size() - said.size() <= extra;
}

QString wordsText(const QList<Word>& words)
{
    // No separator is added, because the words carry their own leading spaces; adding one would
    // break the checks on exact spacing.
    QString text;
    for (const Word& word : words)
        text += word.text;
    return text;
}

} // namespace

TEST(SpokenTranscription, PostCallWordsAreTheSpokenOnesAtTheirTimes)
{
    test::installStandins({"whisper-cli"});
    // Seconds of silence around the speech, used again below to bound the first and last word
    // times.
    const double pad = 1.0;
    const struct
    {
        const char* why;
        int rate;
        QStringList directives;
        qsizetype extraWords; // the general model's share lets a stray short word in
    } cases[] = {
        {"16 kHz with the call's phrases", 16000, test::recognizerDirectives(phrases), 1},
        {"48 kHz with the call's phrases", 48000, test::recognizerDirectives(phrases), 1},
        {"only the phrases", 16000, test::recognizerDirectives(phrases, 1.0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<float> samples =
            test::spokenAudio(question + u' ' + promise, c.rate, pad);
        // Without samples the later checks would fail for a misleading reason, so the test ends
        // here and names the synthesizer.
        ASSERT_FALSE(samples.empty()) << "espeak-ng did not run";
        // The cast keeps the fraction: 72000 samples at 48000 Hz are 1.5 s, where integer division
        // would give 1.
        const double seconds = double(samples.size()) / c.rate;
        const QString recording = test::writeWav("spoken.wav", samples, c.rate);
        const QString model = test::writeModel("ggml-large-v3.bin", c.directives);

        const QList<Word> words =
            test::await(WhisperTranscriber::transcribeRaw(recording, model, QStringLiteral("en")));
        EXPECT_TRUE(heardAsSaid(test::plainWords(wordsText(words)),
                                test::plainWords(question) + test::plainWords(promise),
                                c.extraWords))
            << qPrintable(wordsText(words));
        // Two sentences, as whisper writes them: a leading space, a capital, a closing mark.
        EXPECT_EQ(wordsText(words).left(6), QStringLiteral(" What "));
        // Spans the sentence boundary, so it checks the mark, the space and the capital at once.
        EXPECT_TRUE(wordsText(words).contains(QStringLiteral("? We ")));
        EXPECT_TRUE(wordsText(words).endsWith(QStringLiteral(" Friday.")));

        // first() and last() need a non-empty list.
        ASSERT_FALSE(words.isEmpty());
        // With 1.0 s of padding the first word may start no earlier than 0.85 s; in a 6 s
        // recording the last may end no later than 5.15 s.
        EXPECT_GE(words.first().start, pad - 0.15) << "the leading silence holds no word";
        EXPECT_LE(words.last().end, seconds - pad + 0.15) << "nor does the trailing one";
        for (qsizetype i = 0; i < words.size(); ++i) {
            EXPECT_LT(words[i].start, words[i].end) << qPrintable(words[i].text);
            if (i > 0) {
                // Words may touch but not overlap; 1e-9 absorbs floating-point rounding.
                EXPECT_LE(words[i - 1].end, words[i].start + 1e-9) << qPrintable(words[i].text);
            }
        }
    }
}

TEST(SpokenTranscription, TheGeneralModelHearsAnOrdinaryQuestion)
{
    test::installStandins({"whisper-cli"});
    const QString recording =
        test::writeWav("question.wav", test::spokenAudio(question, 16000), 16000);
    // No phrases are given here, so the recogniser gets no hint of the sentence. The check is
    // looser to match: five words must appear, in any order, and "of" and "plan" are not demanded.
    const QString model = test::writeModel("ggml-large-v3.bin", test::recognizerDirectives());
    const QString text = wordsText(
        test::await(WhisperTranscriber::transcribeRaw(recording, model, QStringLiteral("en"))));
    const QStringList words = test::plainWords(text);
    for (const char* expected : {"what", "is", "the", "price", "premium"})
        EXPECT_TRUE(words.contains(QLatin1String(expected)))
            << expected << ": " << qPrintable(text);
}

TEST(SpokenTranscription, AModelThatDoesNotLoadFailsTheRun)
{
    test::installStandins({"whisper-cli"});
    const QString recording =
        test::writeWav("question.wav", test::spokenAudio(question, 16000), 16000);
    // The directive is added to a set that otherwise works, and the model file itself exists, so
    // the run has to fail on the acoustic model's path.
    const QString model = test::writeModel(
        "ggml-large-v3.bin", test::recognizerDirectives() << "acoustic-model /nonexistent/en-us");
    EXPECT_THROW(
        test::await(WhisperTranscriber::transcribeRaw(recording, model, QStringLiteral("en"))),
        WhisperTranscriber::TranscriptionError);
}

TEST(SpokenTranscription, LiveChunksComeBackAsTheirWords)
{
    test::installStandins({"whisper-server"});
    const int port = test::freePort();
    // The server asks this callback for its model path. The file is written once, when the capture
    // is initialised, and so exists before start().
    LiveWhisperServer server(
        [model = test::writeModel("whisper-base.en.bin", test::recognizerDirectives(phrases))] {
            return model;
        },
        port);
    LiveWhisperClient client(port);
    server.start();

    const auto chunk = [](const std::vector<float>& samples) {
        std::vector<int16_t> pcm(samples.size());
        // Clamping comes before scaling because a sample beyond full scale would not fit in 16
        // bits: 1.2 becomes 1.0 and then 32767, whereas unclamped it would be about 39320.
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = int16_t(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        return LiveTranscriber::wav(pcm);
    };
    // A whole question, then a chunk cut off mid-sentence: only a finished sentence gets its
    // mark, so the next chunk's words can carry the sentence on.
    const std::vector<float> whole = test::spokenAudio(question, 16000, 0.5);
    // Drops 8000 samples of trailing silence and another 5333 of speech, about a third of a
    // second, so the chunk ends inside the sentence.
    const std::vector<float> cut(whole.begin(), whole.end() - 16000 / 2 - 16000 / 3);
    const auto first =
        test::await(client.transcribe(chunk(whole), QString(), "en", false, server.ready()));
    // An exact match: unlike the raw post-call text, the live text has no leading space.
    EXPECT_EQ(first.text, question);
    const auto second =
        test::await(client.transcribe(chunk(cut), QString(), "en", true, server.ready()));
    // Only the first five words are checked, since the cut may garble what follows them.
    EXPECT_EQ(test::plainWords(second.text).mid(0, 5),
              (QStringList{"what", "is", "the", "price", "of"}))
        << qPrintable(second.text);
    EXPECT_FALSE(second.text.endsWith(u'?') || second.text.endsWith(u'.'))
        << qPrintable(second.text);
    EXPECT_TRUE(second.languages.contains("en"));
    server.stop();
}
