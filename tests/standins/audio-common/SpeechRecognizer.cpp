/*
 * Turns speech samples into timed, cased and punctuated words with a PocketSphinx decoder that is
 * set up from directives. Setup runs in a fixed order: the dictionary is settled first, the
 * decoder is built on it, and only then are language models read, because they need the decoder's
 * log math and the phrases are checked against its dictionary. A setup step that fails ends the
 * process, so a recognizer that is handed out has a working search. Recognition resamples, cuts
 * the audio into slices and decodes them one after another under a mutex, since the slices and all
 * calling threads share one decoder. Punctuation is added last, over the words of all slices
 * together, so a sentence may run across a cut.
 */
#include "SpeechRecognizer.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTextStream>

#include <ngram_model.h>
#include <pocketsphinx.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace standin {

namespace {

// The decoder settings name no sample rate, so PocketSphinx runs at its default of 16 kHz and
// audio at other rates has to be converted to this one first.
constexpr int rate = 16000;
constexpr double frameSeconds = 0.01; // the decoder's 100 frames per second
// A pause this long between two words ends a sentence.
constexpr double sentencePause = 0.25;
// Long recordings are decoded in slices of at most this many seconds, cut where it is quietest.
constexpr double sliceSeconds = 30;

const QString packagedModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

// Callers go on without a check of their own: because this does not return, a pointer tested just
// before the call is known to be good after it.
[[noreturn]] void cannotLoad(const QString& what)
{
    log({{"event", "recognizer-failed"}, {"reason", what}});
    std::fprintf(stderr, "error: failed to load the speech model: %s\n", qPrintable(what));
    std::exit(1);
}

std::vector<float> resampled(const std::vector<float>& samples, int from)
{
    // soxr gets neither an empty buffer nor a conversion between equal rates.
    if (from == rate || samples.empty())
        return samples;
    // The expected length plus 64 samples of slack for rounding: 44100 samples at 44100 Hz give
    // room for 16064, of which about 16000 get used.
    std::vector<float> out(size_t(double(samples.size()) * rate / from) + 64);
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // soxr returns null on success and an error text otherwise. A failed conversion gives empty
    // audio, which recognize() turns into an empty word list.
    if (soxr_oneshot(from, rate, 1, samples.data(), samples.size(), nullptr, out.data(), out.size(),
                     &produced, &io, &quality, nullptr))
        return {};
    // Without this the unused slack would stay as silence at the end and lengthen the recording
    // that recognize() measures for its last pause.
    out.resize(produced);
    return out;
}

// Where to cut `samples` into slices: at the quietest tenth of a second in the last third of
// each slice, so that a cut rarely falls inside a word.
std::vector<size_t> sliceEnds(const std::vector<int16_t>& samples)
{
    std::vector<size_t> ends;
    const size_t longest = size_t(sliceSeconds * rate);
    const size_t window = rate / 10;
    size_t start = 0;
    // A cut lies at most `longest` past `start` and so before the end of the samples, which keeps
    // this unsigned subtraction from wrapping.
    while (samples.size() - start > longest) {
        size_t best = start + longest;
        double quietest = -1;
        // With 30 s slices this tries 100 windows, from 20 s to 30 s after `start`. As the cut is
        // the middle of a window, a slice that gets cut is between 20.05 s and 29.95 s long.
        for (size_t at = start + longest * 2 / 3; at + window <= start + longest; at += window) {
            double sum = 0;
            for (size_t i = at; i < at + window; ++i)
                sum += double(samples[i]) * samples[i];
            // The strict comparison keeps the earliest of equally quiet windows, so pure digital
            // silence is cut at 20.05 s.
            if (quietest < 0 || sum < quietest) {
                quietest = sum;
                best = at + window / 2;
            }
        }
        ends.push_back(best);
        start = best;
    }
    // The end of the audio always closes the list. Empty audio gives the single end 0, hence one
    // empty slice, which decode() answers with no words.
    ends.push_back(samples.size());
    return ends;
}

// Whatever is not a letter a to z or an apostrophe separates words and is dropped: "Don't call 2
// Bob-Lee" gives don't, call, bob, lee.
QStringList phraseWords(const QString& phrase)
{
    static const QRegularExpression word(QStringLiteral("[a-z']+"));
    QStringList words;
    for (auto it = word.globalMatch(phrase.toLower()); it.hasNext();)
        words << it.next().captured();
    return words;
}

// A bigram model in ARPA form from the phrases: add-one unigrams, bigrams discounted by a half,
// and back-off weights that make each history's probabilities sum to one.
QString arpaModel(const QList<QStringList>& sentences)
{
    QMap<QString, int> unigrams;
    QMap<QPair<QString, QString>, int> bigrams;
    // How often each word is followed by another, which is the sum of its bigram counts and the
    // divisor for their probabilities. The closing mark never gets an entry.
    QMap<QString, int> histories;
    // Taken by value, because the sentence marks are added to the words and the caller's list must
    // not change.
    for (QStringList words : sentences) {
        words.prepend(QStringLiteral("<s>"));
        words.append(QStringLiteral("</s>"));
        for (qsizetype i = 0; i < words.size(); ++i) {
            ++unigrams[words[i]];
            if (i + 1 < words.size()) {
                ++bigrams[{words[i], words[i + 1]}];
                ++histories[words[i]];
            }
        }
    }
    const double discount = 0.5;
    double tokens = 0;
    // The opening mark is never predicted, only used as a history, so it does not count as a
    // token. For the single phrase "call bob" that leaves 3 tokens and 4 unigrams, and each
    // unigram gets (1 + 1) / (3 + 4) = 0.286.
    for (auto it = unigrams.cbegin(); it != unigrams.cend(); ++it)
        if (it.key() != QLatin1String("<s>"))
            tokens += it.value();
    QMap<QString, double> unigram;
    for (auto it = unigrams.cbegin(); it != unigrams.cend(); ++it)
        unigram[it.key()] = (it.value() + 1) / (tokens + double(unigrams.size()));

    QString text;
    QTextStream out(&text);
    // The header counts must match the entries below, so they come from the same maps that the two
    // sections are written from.
    out << "\\data\\\nngram 1=" << unigrams.size() << "\nngram 2=" << bigrams.size()
        << "\n\n\\1-grams:\n";
    for (auto it = unigrams.cbegin(); it != unigrams.cend(); ++it) {
        const QString& word = it.key();
        const double probability =
            word == QLatin1String("<s>") ? -99 : std::log10(unigram.value(word));
        out << QString::number(probability, 'f', 4) << ' ' << word;
        // A back-off weight has a meaning only for a word that begins some bigram.
        if (histories.contains(word)) {
            // `left` is the probability the discount frees, and `covered` the unigram share of the
            // words already seen after this one. In "call bob", "call" has one follower: left = 1
            // - 0.5 / 1 = 0.5, covered = 0.286, and the weight is 0.5 / 0.714 = 0.7, written as
            // -0.1549.
            double left = 1, covered = 0;
            for (auto b = bigrams.cbegin(); b != bigrams.cend(); ++b) {
                if (b.key().first != word)
                    continue;
                left -= (b.value() - discount) / histories.value(word);
                covered += unigram.value(b.key().second);
            }
            // The test keeps the divisor above zero, and the floor of 1e-4 keeps the logarithm
            // finite.
            const double backoff = covered < 1 ? left / (1 - covered) : 1e-4;
            out << ' ' << QString::number(std::log10(std::max(backoff, 1e-4)), 'f', 4);
        }
        out << '\n';
    }
    out << "\n\\2-grams:\n";
    for (auto b = bigrams.cbegin(); b != bigrams.cend(); ++b) {
        // A listed bigram was seen at least once, so its discounted count is 0.5 or more and the
        // logarithm below is finite.
        const double probability = (b.value() - discount) / histories.value(b.key().first);
        out << QString::number(std::log10(probability), 'f', 4) << ' ' << b.key().first << ' '
            << b.key().second << '\n';
    }
    out << "\n\\end\\\n";
    out.flush();
    return text;
}

// Judges a sentence by its first word alone. Lower-casing lets it accept words that cased() has
// already changed.
bool opensQuestion(const QString& word)
{
    static const QSet<QString> starters = {
        "what",   "how",   "why",   "when",     "where",    "who",      "whom",  "whose",
        "which",  "is",    "are",   "am",       "was",      "were",     "do",    "does",
        "did",    "can",   "could", "will",     "would",    "should",   "shall", "may",
        "might",  "have",  "has",   "had",      "isn't",    "aren't",   "don't", "doesn't",
        "didn't", "can't", "won't", "wouldn't", "couldn't", "shouldn't"};
    return starters.contains(word.toLower());
}

// The dictionary spells words in lower case; names of days and months and "I" are written
// as people write them.
QString cased(const QString& word)
{
    // "may" is not in the list, so it stays lower case unless it opens a sentence, where
    // opensQuestion() takes it for the verb.
    static const QSet<QString> names = {
        "monday", "tuesday", "wednesday", "thursday", "friday",   "saturday",
        "sunday", "january", "february",  "march",    "april",    "june",
        "july",   "august",  "september", "october",  "november", "december"};
    // The prefix test covers contractions such as i'm, i'll and i've.
    if (names.contains(word) || word == QLatin1String("i") || word.startsWith(QLatin1String("i'")))
        return word.left(1).toUpper() + word.mid(1);
    return word;
}

} // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::fromDirectives(const Directives& directives)
{
    // A missing directive also compares unequal, so a model file without it gives no recognizer.
    if (directives.value("recognizer") != QLatin1String("pocketsphinx"))
        return nullptr;
    const QString acoustic =
        directives.value("acoustic-model").value_or(packagedModel + QStringLiteral("/en-us"));
    const QString dictionary = directives.value("dictionary")
                                   .value_or(packagedModel + QStringLiteral("/cmudict-en-us.dict"));
    const QString general = directives.value("language-model")
                                .value_or(packagedModel + QStringLiteral("/en-us.lm.bin"));
    // All three paths must exist, even the general model's when the phrases alone will be used.
    for (const QString& path : {acoustic, dictionary, general})
        if (!QFile::exists(path))
            cannotLoad(QStringLiteral("%1 does not exist").arg(path));

    // Text that is not a number reads as 0, and values outside the range are pulled in, so 1.7
    // counts as 1.
    const double weight =
        std::clamp(directives.value("phrase-weight").value_or("0.5").toDouble(), 0.0, 1.0);
    const QStringList phrases = directives.values("phrase");

    // Held to its phrases, the decoder needs only their words: the search over the whole
    // dictionary with a model this small takes seconds to set up, a few lines take nothing.
    QTemporaryFile phraseDictionary(QDir::tempPath() +
                                    QStringLiteral("/standin-phrases-XXXXXX.dict"));
    // The temporary dictionary is declared outside the block below because the file is deleted
    // with its object and must still exist when ps_init() reads it.
    QString usedDictionary = dictionary;
    if (weight >= 1 && !phrases.isEmpty()) {
        QSet<QString> vocabulary;
        for (const QString& phrase : phrases)
            for (const QString& word : phraseWords(phrase))
                vocabulary.insert(word);
        QFile full(dictionary);
        if (!full.open(QIODevice::ReadOnly) || !phraseDictionary.open())
            cannotLoad(QStringLiteral("%1 does not open").arg(dictionary));
        while (!full.atEnd()) {
            const QByteArray line = full.readLine();
            QByteArray head = line.left(line.indexOf(' '));
            // Further pronunciations are listed as "read(2)", and cutting at the parenthesis keeps
            // them along with "read". An entry that begins with a parenthesis is left whole.
            if (const qsizetype alternative = head.indexOf('('); alternative > 0)
                head.truncate(alternative);
            if (vocabulary.contains(QString::fromUtf8(head)))
                phraseDictionary.write(line);
        }
        // The decoder opens the file by name, so buffered lines have to reach it first.
        phraseDictionary.flush();
        usedDictionary = phraseDictionary.fileName();
    }

    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<SpeechRecognizer> recognizer(new SpeechRecognizer);
    const QByteArray hmm = QFile::encodeName(acoustic);
    const QByteArray dict = QFile::encodeName(usedDictionary);
    // Fewer active states and words per frame than the decoder's defaults: about twice as
    // fast on a call's audio. Silence stays in, so that word times are times in the audio.
    recognizer->config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                      dict.constData(), "-logfn", "/dev/null", "-maxhmmpf", "3000",
                                      "-maxwpf", "10", "-remove_silence", "no", nullptr);
    if (!recognizer->config_)
        cannotLoad(QStringLiteral("bad decoder settings"));
    recognizer->decoder_ = ps_init(recognizer->config_);
    // The message names the dictionary that was configured, not the temporary extract.
    if (!recognizer->decoder_)
        cannotLoad(QStringLiteral("%1 or %2 does not load").arg(acoustic, dictionary));
    // Borrowed from the decoder and not freed here. The models are read with it so that their
    // scores use the decoder's logarithm base.
    logmath_t* logmath = ps_get_logmath(recognizer->decoder_);

    ngram_model_t* generalModel = nullptr;
    // Without phrases the general model is needed even at weight 1, or there would be nothing to
    // search with.
    if (weight < 1 || phrases.isEmpty()) {
        generalModel = ngram_model_read(recognizer->config_, QFile::encodeName(general).constData(),
                                        NGRAM_AUTO, logmath);
        if (!generalModel)
            cannotLoad(QStringLiteral("%1 does not load").arg(general));
    }

    ngram_model_t* phraseModel = nullptr;
    QList<QStringList> sentences;
    for (const QString& phrase : phrases) {
        // A dropped word makes its neighbours adjacent: if only the middle word of "call xqz now"
        // is unknown, the model learns "call now".
        QStringList words;
        // Words the dictionary cannot pronounce could never be heard.
        for (const QString& word : phraseWords(phrase))
            if (char* pronunciation =
                    ps_lookup_word(recognizer->decoder_, word.toUtf8().constData())) {
                // ps_lookup_word() returns an allocated string that the caller has to free.
                std::free(pronunciation);
                words << word;
            }
        // A phrase with no known word would otherwise teach the model an empty sentence.
        if (!words.isEmpty())
            sentences << words;
    }
    if (!sentences.isEmpty()) {
        // The file lasts until the end of this block, by which time the model has been read from
        // it.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/standin-phrases-XXXXXX.arpa"));
        if (!file.open())
            cannotLoad(QStringLiteral("no room for the phrase model"));
        file.write(arpaModel(sentences).toUtf8());
        file.flush();
        phraseModel =
            ngram_model_read(recognizer->config_, QFile::encodeName(file.fileName()).constData(),
                             NGRAM_ARPA, logmath);
        if (!phraseModel)
            cannotLoad(QStringLiteral("the phrases do not make a language model"));
    }

    ngram_model_t* model = nullptr;
    if (generalModel && phraseModel) {
        ngram_model_t* models[] = {generalModel, phraseModel};
        char generalName[] = "general";
        char phrasesName[] = "phrases";
        char* names[] = {generalName, phrasesName};
        // The shares add up to 1: a phrase weight of 0.3 leaves 0.7 for the general model. Their
        // order must follow that of `models`.
        const float32 weights[] = {float32(1 - weight), float32(weight)};
        model = ngram_model_set_init(recognizer->config_, models, names, weights, 2);
        // The set holds its own reference to each model.
        ngram_model_free(generalModel);
        ngram_model_free(phraseModel);
    } else {
        // At weight 1, phrases without any known word leave both pointers null, and the check
        // below then ends the program.
        model = generalModel ? generalModel : phraseModel;
    }
    const bool searchable = model && ps_set_lm(recognizer->decoder_, "speech", model) == 0;
    // The search holds its own reference to the model.
    if (model)
        ngram_model_free(model);
    // ps_set_lm() only registers the model under a name; this call makes it the active search.
    if (!searchable || ps_set_search(recognizer->decoder_, "speech") != 0)
        cannotLoad(QStringLiteral("no language model to search with"));
    return recognizer;
}

SpeechRecognizer::~SpeechRecognizer()
{
    // The decoder goes first because it was built on the configuration.
    if (decoder_)
        ps_free(decoder_);
    if (config_)
        cmd_ln_free_r(config_);
}

std::vector<RecognizedWord> SpeechRecognizer::recognize(const std::vector<float>& samples,
                                                        int sampleRate)
{
    const std::vector<float> audio = resampled(samples, sampleRate);
    std::vector<int16_t> pcm(audio.size());
    // Clamping comes before scaling because a sample beyond full scale would not fit 16 bits: 1.5
    // becomes 32767 and -1.5 becomes -32767.
    for (size_t i = 0; i < audio.size(); ++i)
        pcm[i] = int16_t(std::lrint(std::clamp(audio[i], -1.0f, 1.0f) * 32767.0f));
    const double seconds = double(pcm.size()) / rate;

    std::vector<RecognizedWord> words;
    {
        // Held over all slices, as an utterance and the reading of its segments must not mix with
        // another thread's. Resampling and punctuation stay outside the lock.
        std::lock_guard lock(mutex_);
        size_t start = 0;
        for (const size_t end : sliceEnds(pcm)) {
            const std::vector<int16_t> slice(pcm.begin() + qsizetype(start),
                                             pcm.begin() + qsizetype(end));
            // The slice's start becomes the offset of its word times: a slice that begins at
            // sample 400000 adds 25 s.
            for (RecognizedWord& word : decode(slice, double(start) / rate))
                words.push_back(std::move(word));
            start = end;
        }
    }

    // Sentences end at pauses and where the audio ends in quiet; a sentence still running when
    // the audio stops gets no mark.
    size_t first = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // The last word is measured against the end of the audio instead of a following word.
        const double next = i + 1 < words.size() ? words[i + 1].from : seconds;
        // A word ending at 1.20 s closes its sentence if the next starts at 1.50 s, but not if it
        // starts at 1.40 s.
        const bool ends = next - words[i].to >= sentencePause;
        // The last word goes on even without a pause, so that an unfinished sentence still gets
        // its capital.
        if (!ends && i + 1 < words.size())
            continue;
        QString& opening = words[first].text;
        // Asked before the mark is added: in a one-word sentence the opening word is also the
        // last, and "why?" would not be found among the starters.
        const bool question = opensQuestion(opening);
        opening[0] = opening[0].toUpper();
        if (ends)
            words[i].text += question ? u'?' : u'.';
        first = i + 1;
    }
    return words;
}

// Decodes one slice as an utterance of its own; the caller must hold the mutex. `offset` is the
// slice's start in seconds.
std::vector<RecognizedWord> SpeechRecognizer::decode(const std::vector<int16_t>& samples,
                                                     double offset)
{
    std::vector<RecognizedWord> words;
    if (samples.empty() || ps_start_utt(decoder_) != 0)
        return words;
    // The final TRUE says that this block is the whole utterance, which lets the decoder normalize
    // over all of it.
    ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, TRUE);
    // The search finishes here, so the segments are read only afterwards.
    ps_end_utt(decoder_);
    static const QRegularExpression alternative(QStringLiteral("\\(\\d+\\)$"));
    // ps_seg_next() frees the iterator when it runs out of segments. Leaving this loop early would
    // require ps_seg_free().
    for (ps_seg_t* segment = ps_seg_iter(decoder_); segment; segment = ps_seg_next(segment)) {
        QString word = QString::fromUtf8(ps_seg_word(segment));
        // Silences, noises and sentence marks are not words.
        if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') ||
            word.startsWith(u'+'))
            continue;
        // The decoder reports which pronunciation it heard, as in "read(2)"; the number is not
        // part of the word and would keep cased() from matching names.
        word.remove(alternative);
        int from = 0, to = 0;
        ps_seg_frames(segment, &from, &to);
        // The last frame belongs to the word, hence the + 1: frames 10 to 29 at offset 25 run from
        // 25.10 s to 25.30 s.
        words.push_back(
            {cased(word), offset + from * frameSeconds, offset + (to + 1) * frameSeconds});
    }
    return words;
}

// Marks are already attached to their words, so single spaces are enough; no words give an empty
// string.
QString joined(const std::vector<RecognizedWord>& words)
{
    QStringList texts;
    for (const RecognizedWord& word : words)
        texts << word.text;
    return texts.join(u' ');
}

} // namespace standin
