/*
 * Checks the call-language functions: the stored choice of languages, the detection of a text's
 * language, and the Lock that settles on one language from several samples. Detection tests pass a
 * recognizer with fixed probabilities, so that limits can be hit exactly; one test runs the
 * default recognizer on real sentences. The storage tests share one persistent preference, so they
 * write the value they need before reading it. The exception is the fresh-process test, which
 * depends on what its parent test has just synced to disk. The Lock and choose tests work on plain
 * probability maps.
 */
#include "records/CallLanguages.h"
#include "platform/Preferences.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmere;
namespace CL = quillmere::CallLanguages;

namespace {

// Reports fixed probabilities per recognizer identifier, keeping only the candidates asked for,
// as a constrained recognizer does; remembers the candidates of each call.
class FakeRecognizer : public LanguageRecognizer
{
public:
    explicit FakeRecognizer(QList<Hypothesis> all) : all_(std::move(all)) {}

    // The text is ignored: the result depends only on the fixed list, the candidates and the
    // maximum. Candidates are matched as recognizer identifiers, so a fixed "nb" entry is dropped
    // if a caller passes "no" untranslated.
    QList<Hypothesis> hypotheses(const QString&, const QStringList& candidates,
                                 int maximum) const override
    {
        calls.append(candidates);
        QList<Hypothesis> kept;
        for (const Hypothesis& h : all_) {
            if (candidates.contains(h.language))
                kept.append(h);
        }
        // A stable sort keeps equal probabilities in the order of the fixed list, so a tie has a
        // predictable winner.
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a.probability > b.probability;
        });
        return kept.mid(0, maximum);
    }

    // Mutable because hypotheses is const and the tests hold their recognizers as const objects.
    mutable QList<QStringList> calls;

private:
    QList<Hypothesis> all_;
};

// Replaces the whole settings file with one raw value, bypassing setSelected and its filtering.
// Other preferences stored in that file are lost.
void writeStoredLanguages(const QByteArray& iniValue)
{
    // Pending changes go out first; if they were flushed later, they could replace the text
    // written below.
    Preferences::sync();
    // The temporary QSettings is used only to ask Qt for the path, which depends on the platform
    // and on any path set for this format and scope.
    const QString file =
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillmere", "Quillmere").fileName();
    // QFile::open does not create missing parent directories.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // A failed ASSERT returns from the function, which is why this helper returns void. It ends
    // the helper only; the calling test goes on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // QSettings keeps keys without a group under [General]. The dots belong to the key, since
    // groups are separated by slashes.
    out.write("[General]\ncom.quillmere.callLanguages=" + iniValue + "\n");
}

using Probabilities = QMap<QString, double>;

} // namespace

// The comparison fixes the order of the codes as well as the set. Lookup is case-sensitive: "NO"
// finds nothing.
TEST(CallLanguages, CatalogHasTheTenLanguages)
{
    QStringList codes;
    for (const auto& row : CL::supported())
        codes.append(row.code);
    EXPECT_EQ(codes, QStringList({"en", "sv", "no", "da", "fi", "de", "fr", "es", "pt", "it"}));
    EXPECT_EQ(CL::language("no"), (CL::Language{"no", "Norwegian", "Norsk"}));
    EXPECT_EQ(CL::language("pt")->nativeName, QString::fromUtf8("Português"));
    EXPECT_FALSE(CL::language("NO"));
}

// Unknown codes are dropped, while order and repeats stay: {"xx", "sv", "en", "sv"} reads back as
// {"sv", "en", "sv"}. If nothing known is left, reading gives {"en"}.
TEST(CallLanguages, SelectedKeepsKnownCodesAndNeverReadsEmpty)
{
    const struct
    {
        QStringList written;
        QStringList read;
    } cases[] = {
        {{"xx", "sv", "en", "sv"}, {"sv", "en", "sv"}},
        {{}, {"en"}},
        {{"xx", "EN"}, {"en"}},
        {{"de", "EN"}, {"de"}},
        {{"fi"}, {"fi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.written.join(",")));
        CL::setSelected(c.written);
        EXPECT_EQ(CL::selected(), c.read);
    }
    // Looks at the stored value itself: filtering happens on writing, while the "en" for an empty
    // list is supplied on reading and never stored.
    CL::setSelected({"de", "EN"});
    EXPECT_EQ(Preferences::stringList(CL::selectedKey), QStringList{"de"});
    CL::setSelected({"xx"});
    EXPECT_EQ(Preferences::stringList(CL::selectedKey), QStringList{}) << "an empty list is stored";
}

// INI text does not tell a one-element list from a plain string, so selected has to accept both
// forms. The file changes behind the running process, so the test also relies on reads noticing
// that.
TEST(CallLanguages, SelectedReadsTheIniTextAnotherRunWrote)
{
    const struct
    {
        const char* ini;
        QStringList read;
    } cases[] = {
        {"sv", {"sv"}},                                   // a one-element list as INI writes it
        {"sv, en", {"sv", "en"}},                         // a list
        {"@Invalid()", {"en"}},                           // an empty list
        {"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)", {"en"}}, // an integer: not a list of strings
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        writeStoredLanguages(c.ini);
        EXPECT_EQ(CL::selected(), c.read);
    }
}

// Uses a second process because in this one the value could still come from memory.
TEST(CallLanguages, AChoiceSurvivesARestart)
{
    CL::setSelected({"sv"});
    Preferences::sync();
    QString output;
    EXPECT_EQ(test::runInFreshProcess("CallLanguagesFreshProcess.*", &output), 0)
        << qPrintable(output);
    // Exit code 0 is not enough: gtest also returns 0 when the tests were skipped. The summary
    // line shows that one test really passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << qPrintable(output);
}

TEST(CallLanguagesFreshProcess, ReadsTheOneLanguageChosenBefore)
{
    // In an ordinary run nothing guarantees the stored value, so the test skips itself unless its
    // parent started it.
    if (!test::isFreshProcess())
        GTEST_SKIP() << "runs inside AChoiceSurvivesARestart";
    EXPECT_EQ(CL::selected(), QStringList{"sv"});
    EXPECT_EQ(CL::writeIn("en").has_value(), true);
}

// writeIn reads the stored selection itself, so each group sets it first. With {"en"} selected,
// "en" and the unknown "xx" give no instruction but "de" does; with a second language selected,
// "en" gets one too.
TEST(CallLanguages, WriteInNamesTheLanguageUnlessOnlyEnglishIsChosen)
{
    CL::setSelected({"en"});
    EXPECT_FALSE(CL::writeIn("en"));
    EXPECT_FALSE(CL::writeIn("xx"));
    EXPECT_EQ(CL::writeIn("de"),
              "Write your entire response in German. Keep names, product names, numbers and "
              "amounts exactly as they appear in the source.");
    CL::setSelected({"en", "sv"});
    EXPECT_EQ(CL::writeIn("en"),
              "Write your entire response in English. Keep names, product names, numbers and "
              "amounts exactly as they appear in the source.");
    CL::setSelected({"en", "en"});
    EXPECT_TRUE(CL::writeIn("en")) << "only exactly one \"en\" means English-only";
}

// A text of three or more space-separated words is decided by a confident best guess, even for a
// language that is not allowed. Otherwise the best among the allowed languages wins, then the
// first allowed one, then "en".
TEST(CallLanguages, LanguageOfTextFollowsItsRules)
{
    const FakeRecognizer finnish({{"fi", 0.9}, {"en", 0.06}, {"sv", 0.04}});
    const FakeRecognizer unsure({{"fi", 0.5}, {"sv", 0.3}, {"en", 0.2}});
    const FakeRecognizer norwegian({{"nb", 0.97}, {"da", 0.03}});
    const FakeRecognizer nothing({});
    // In the fourth row tabs and newlines do not split, so the text is one word and the 0.9 for
    // "fi" does not count; among {"en", "sv"}, 0.06 beats 0.04 and gives "en". In the second row
    // the double space does not make a third word.
    const struct
    {
        const char* why;
        // A reference, so the calls made by the table are recorded in the shared objects;
        // norwegian is cleared below for that reason.
        const FakeRecognizer& recognizer;
        QString text;
        QStringList allowed;
        QString expected;
    } cases[] = {
        {"confident, three words, not allowed", finnish, "moi miten menee", {"en", "sv"}, "fi"},
        {"two words never decide on confidence", finnish, "moi  kaikki", {"sv"}, "sv"},
        {"two words, nothing allowed", finnish, "moi kaikki", {}, "en"},
        {"words split on spaces only", finnish, "moi\tmiten\nmenee", {"en", "sv"}, "en"},
        {"unsure: the second recognizer among allowed", unsure, "a b c d", {"en", "sv"}, "sv"},
        {"unsure, no allowed language recognized", nothing, "a b c", {"da", "de"}, "da"},
        {"Norwegian comes back as no", norwegian, "det er bra", {"en"}, "no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CL::languageOfText(c.text, c.allowed, c.recognizer), c.expected);
    }

    norwegian.calls.clear();
    // One word cannot be decided on confidence, so the recognizer is asked just once, with the
    // allowed codes in their order and "no" translated to "nb".
    CL::languageOfText("ja", {"no", "en"}, norwegian);
    ASSERT_EQ(norwegian.calls.size(), 1);
    EXPECT_EQ(norwegian.calls[0], QStringList({"nb", "en"})) << "the second run is constrained";
}

TEST(CallLanguages, IsClearlyNeedsNinetyPercent)
{
    const FakeRecognizer at89({{"de", 0.89}, {"en", 0.11}});
    const FakeRecognizer at90({{"de", 0.9}, {"en", 0.1}});
    EXPECT_FALSE(CL::isClearly("de", "x", {"en"}, at89));
    // The allowed list lacks "de", so isClearly has to add the tested language to the candidates;
    // otherwise the fake would drop it and the 0.9 would never be seen. The limit is inclusive.
    EXPECT_TRUE(CL::isClearly("de", "x", {"en"}, at90));
    EXPECT_FALSE(CL::isClearly("en", "x", {"en", "de"}, at90));
    // No hypotheses at all means "not clearly".
    EXPECT_FALSE(CL::isClearly("de", "x", {"en"}, FakeRecognizer({})));

    const FakeRecognizer norwegian({{"nb", 0.95}});
    EXPECT_TRUE(CL::isClearly("no", "x", {"en", "no", "sv"}, norwegian));
    // "no" is already in the list, so it is translated in place and not added a second time.
    EXPECT_EQ(norwegian.calls.last(), QStringList({"en", "nb", "sv"}));
}

TEST(CallLanguages, Cld2RecognizesLongTexts)
{
    const QString norwegian = QString::fromUtf8(
        "Hei, jeg heter Kari og jeg bor i Oslo. Vi skal møtes i morgen for å snakke om prisene "
        "på tjenestene våre, og jeg håper at dere kan sende oss et tilbud før fredag.");
    const QString german = QString::fromUtf8(
        "Guten Tag, ich möchte gerne wissen, wie viel die Lizenz für unser ganzes Team kostet "
        "und ob wir die Software vorher kostenlos testen können.");
    EXPECT_EQ(CL::languageOfText(norwegian, {"en"}), "no");
    EXPECT_EQ(CL::languageOfText(german, {"en", "sv"}), "de");
    EXPECT_TRUE(CL::isClearly("de", german, {"en", "sv"}));
    EXPECT_FALSE(CL::isClearly("en", german, {"de"}));

    // The three candidates are closely related languages. Their probabilities must add up to 1
    // among themselves, apart from rounding.
    const auto hypotheses =
        LanguageRecognizer::standard().hypotheses(norwegian, {"nb", "da", "sv"});
    ASSERT_FALSE(hypotheses.isEmpty());
    EXPECT_EQ(hypotheses.first().language, "nb");
    double sum = 0;
    for (const auto& h : hypotheses)
        sum += h.probability;
    EXPECT_NEAR(sum, 1.0, 1e-9);
}

// Samples of size 3 or more are summed per language in evidence. A lock needs at least two samples
// with a clear leader; the fourth sample settles unclear cases.
TEST(CallLanguagesLock, SamplesLockAsTheRulesSay)
{
    const QStringList enSv{"en", "sv"};
    {
        SCOPED_TRACE("two confident samples lock");
        CL::Lock lock;
        EXPECT_FALSE(lock.add({{"sv", 0.9}, {"en", 0.1}}, 3, enSv));
        EXPECT_EQ(lock.add({{"sv", 0.9}, {"en", 0.1}}, 5, enSv), "sv");
    }
    {
        SCOPED_TRACE("short chunks are not counted");
        CL::Lock lock;
        EXPECT_FALSE(lock.add({{"sv", 0.9}}, 2, enSv));
        EXPECT_EQ(lock.samples, 0);
        EXPECT_TRUE(lock.evidence.isEmpty());
    }
    {
        SCOPED_TRACE("four even samples lock the earlier allowed");
        CL::Lock lock;
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(lock.add({{"en", 0.5}, {"sv", 0.5}}, 3, enSv));
        EXPECT_EQ(lock.add({{"en", 0.5}, {"sv", 0.5}}, 3, enSv), "en");
    }
    {
        SCOPED_TRACE("a confident unallowed language wins");
        CL::Lock lock;
        EXPECT_FALSE(lock.add({{"de", 0.95}, {"en", 0.05}}, 3, {"en"}));
        EXPECT_EQ(lock.add({{"de", 0.95}, {"en", 0.05}}, 3, {"en"}), "de");
    }
    {
        SCOPED_TRACE("an unsure unallowed language never wins");
        CL::Lock lock;
        // After three samples the sums are de 2.1, sv 0.6 and en 0.3, so the shares stay 0.7, 0.2
        // and 0.1. "de" is below the 0.75 an unallowed language needs, and "sv" leads the allowed
        // ones.
        const Probabilities sample{{"de", 0.7}, {"en", 0.1}, {"sv", 0.2}};
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(lock.add(sample, 3, enSv));
        EXPECT_EQ(lock.provisional(enSv), "sv");
        EXPECT_EQ(lock.add(sample, 3, enSv), "sv");
    }
    {
        SCOPED_TRACE("an all-zero sample counts but locks nothing");
        CL::Lock lock;
        EXPECT_FALSE(lock.add({{"en", 0.0}, {"sv", 0.0}}, 3, enSv));
        EXPECT_EQ(lock.samples, 1);
    }
    {
        SCOPED_TRACE("the fallback code locks only at four samples");
        CL::Lock lock;
        // Neither language is allowed and "de" at 0.6 is too weak, so only the first allowed code
        // is left. That fallback must not lock early, as later samples could still bring real
        // evidence.
        const Probabilities sample{{"de", 0.6}, {"fr", 0.4}};
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(lock.add(sample, 3, enSv));
        EXPECT_EQ(lock.add(sample, 3, enSv), "en");
    }
    {
        SCOPED_TRACE("a locked lock ignores every sample");
        CL::Lock lock;
        lock.add({{"sv", 1.0}}, 3, enSv);
        lock.add({{"sv", 1.0}}, 3, enSv);
        ASSERT_EQ(lock.code, "sv");
        EXPECT_EQ(lock.add({{"en", 1.0}}, 10, enSv), "sv");
        EXPECT_EQ(lock.samples, 2);
        // Evidence is a plain sum, 1.0 + 1.0, and the sample given after locking left no trace.
        EXPECT_EQ(lock.evidence, (Probabilities{{"sv", 2.0}}));
    }
}

TEST(CallLanguagesLock, ProvisionalGuessNeverChangesTheLock)
{
    CL::Lock lock;
    // Without evidence the guess is the first allowed code, or "en" when none is allowed.
    EXPECT_EQ(lock.provisional({"sv", "en"}), "sv");
    EXPECT_EQ(lock.provisional({}), "en");
    lock.add({{"en", 0.4}, {"sv", 0.4}, {"de", 0.2}}, 3, {"sv", "en"});
    EXPECT_EQ(lock.provisional({"sv", "en"}), "sv") << "ties go to the earlier allowed";
    EXPECT_EQ(lock.provisional({"en", "sv"}), "en");
    // "fi" has no evidence, but the guess stays within the allowed list instead of naming a
    // stronger language outside it.
    EXPECT_EQ(lock.provisional({"fi"}), "fi");
    EXPECT_EQ(lock.samples, 1);
}

// The best allowed language wins from 0.15 up; below that the best of all wins from 0.75 up;
// otherwise the first allowed one is taken. Values are used as given: a lone "de" at 0.74 is not
// scaled up to 1, so with nothing allowed it gives no answer.
TEST(CallLanguagesChoose, ProbabilitiesTable)
{
    const struct
    {
        Probabilities probabilities;
        QStringList allowed;
        std::optional<QString> expected;
    } cases[] = {
        {{}, {"en"}, std::nullopt},
        {{{"sv", 0.9}, {"en", 0.1}}, {"en", "sv"}, "sv"},
        {{{"de", 0.8}, {"en", 0.15}}, {"en"}, "en"},  // allowed at 0.15 holds
        {{{"de", 0.8}, {"en", 0.14}}, {"en"}, "de"},  // below 0.15, best at least 0.75
        {{{"de", 0.74}, {"en", 0.01}}, {"en"}, "en"}, // best below 0.75
        {{{"de", 0.74}, {"fr", 0.26}}, {"en", "sv"}, "en"},
        {{{"de", 0.74}}, {}, std::nullopt},
        {{{"de", 0.75}}, {}, "de"},
        {{{"en", 0.3}, {"sv", 0.3}}, {"sv", "en"}, "sv"}, // ties: earlier allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.allowed.join(",")));
        EXPECT_EQ(CL::choose(c.probabilities, c.allowed), c.expected);
    }
}

// This overload gets a single detected language. An allowed one is accepted even at 0.1, another
// needs 0.75. With nothing allowed it falls back to "en", where the map overload returns no value.
TEST(CallLanguagesChoose, DetectedTable)
{
    EXPECT_EQ(CL::choose(QString("de"), 0.6, {"en", "sv"}), "en");
    EXPECT_EQ(CL::choose(QString("de"), 0.75, {"en", "sv"}), "de");
    EXPECT_EQ(CL::choose(QString("sv"), 0.1, {"en", "sv"}), "sv");
    EXPECT_EQ(CL::choose(QString("fi"), 0.2, {}), "en");
}
