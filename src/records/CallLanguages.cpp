/*
 * Decides which language a text or a series of samples is in, preferring the allowed languages but
 * accepting another when the evidence for it is strong. Text is judged through the recognizer
 * passed in; Lock adds up the probabilities of successive samples and uses choose() to settle on a
 * code that further samples do not change. Codes are translated on the way to and from the
 * recognizer.
 */
#include "records/CallLanguages.h"

#include "platform/Preferences.h"

#include <algorithm>

namespace quillmere::CallLanguages {

namespace {

bool isCatalogCode(const QString& code)
{
    const auto& rows = supported();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const Language& row) { return row.code == code; });
}

QStringList catalogCodesAmong(const QStringList& codes)
{
    QStringList kept;
    for (const QString& code : codes) {
        if (isCatalogCode(code))
            kept.append(code);
    }
    return kept;
}

QStringList catalogCodes()
{
    QStringList codes;
    for (const Language& row : supported())
        codes.append(row.code);
    return codes;
}

QStringList recognizerIdentifiers(const QStringList& codes)
{
    QStringList identifiers;
    for (const QString& code : codes)
        identifiers.append(recognizerIdentifier(code));
    return identifiers;
}

// Spoken text separates words by the space character alone.
int wordCount(const QString& text)
{
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

// The highest probability; of equal ones the first in the map's (code) order.
std::pair<QString, double> overallBest(const QMap<QString, double>& probabilities)
{
    // The map must not be empty, or this is the end iterator and reading it is undefined; choose()
    // returns early in that case.
    auto best = probabilities.constBegin();
    for (auto it = probabilities.constBegin(); it != probabilities.constEnd(); ++it) {
        if (it.value() > best.value())
            best = it;
    }
    return {best.key(), best.value()};
}

} // namespace

const QList<Language>& supported()
{
    static const QList<Language> rows{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("sv"), QStringLiteral("Swedish"), QStringLiteral("Svenska")},
        {QStringLiteral("no"), QStringLiteral("Norwegian"), QStringLiteral("Norsk")},
        {QStringLiteral("da"), QStringLiteral("Danish"), QStringLiteral("Dansk")},
        {QStringLiteral("fi"), QStringLiteral("Finnish"), QStringLiteral("Suomi")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch")},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français")},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português")},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("Italiano")},
    };
    return rows;
}

QStringList selected()
{
    const QStringList stored =
        Preferences::stringList(QString::fromLatin1(selectedKey)).value_or(QStringList());
    // Filtered on reading as well as on saving, because the stored list may hold codes the catalog
    // lacks. English stands in for an empty result, so callers get at least one code.
    QStringList codes = catalogCodesAmong(stored);
    if (codes.isEmpty())
        codes.append(QStringLiteral("en"));
    return codes;
}

void setSelected(const QStringList& codes)
{
    Preferences::setStringList(QString::fromLatin1(selectedKey), catalogCodesAmong(codes));
}

std::optional<Language> language(const QString& code)
{
    for (const Language& row : supported()) {
        if (row.code == code)
            return row;
    }
    return std::nullopt;
}

std::optional<QString> writeIn(const QString& code)
{
    const auto row = language(code);
    if (!row)
        return std::nullopt;
    // With English as the only selected language no instruction is needed. Once Swedish is
    // selected too, English gets one like the others.
    if (code == QLatin1String("en") && selected() == QStringList{QStringLiteral("en")})
        return std::nullopt;
    return QStringLiteral("Write your entire response in %1. Keep names, product names, numbers "
                          "and amounts exactly as they appear in the source.")
        .arg(row->englishName);
}

QString recognizerIdentifier(const QString& code)
{
    // Norwegian is "no" in the catalog but "nb" for the recognizer; without this step and its
    // reverse below, comparing the two would not match.
    return code == QLatin1String("no") ? QStringLiteral("nb") : code;
}

QString codeOfRecognizerIdentifier(const QString& identifier)
{
    return identifier == QLatin1String("nb") ? QStringLiteral("no") : identifier;
}

QString languageOfText(const QString& text, const QStringList& allowed,
                       const LanguageRecognizer& recognizer)
{
    // The whole catalog is tried first, so a result of 0.85 or more wins even if its language is
    // not allowed. Text under three words goes straight to the allowed languages.
    if (wordCount(text) >= 3) {
        const auto hypotheses =
            recognizer.hypotheses(text, recognizerIdentifiers(catalogCodes()), 3);
        if (!hypotheses.isEmpty()) {
            const auto top = std::max_element(
                hypotheses.begin(), hypotheses.end(),
                [](const auto& a, const auto& b) { return a.probability < b.probability; });
            if (top->probability >= 0.85)
                return codeOfRecognizerIdentifier(top->language);
        }
    }
    if (allowed.isEmpty())
        return QStringLiteral("en");
    if (allowed.size() == 1)
        return allowed.first();
    // From here on the result is one of the allowed languages: the first stands in both for no
    // answer and for an answer outside the list.
    const auto dominant = recognizer.dominantLanguage(text, recognizerIdentifiers(allowed));
    if (!dominant)
        return allowed.first();
    const QString code = codeOfRecognizerIdentifier(*dominant);
    return allowed.contains(code) ? code : allowed.first();
}

bool isClearly(const QString& code, const QString& text, const QStringList& among,
               const LanguageRecognizer& recognizer)
{
    // The wanted code joins the candidates in case the caller left it out, and appears once even
    // if the caller did not.
    QStringList candidates = among;
    candidates.append(code);
    candidates.removeDuplicates();
    const QString wanted = recognizerIdentifier(code);
    for (const auto& hypothesis :
         recognizer.hypotheses(text, recognizerIdentifiers(candidates), 3)) {
        if (hypothesis.language == wanted && hypothesis.probability >= 0.9)
            return true;
    }
    return false;
}

std::optional<QString> choose(const QMap<QString, double>& probabilities,
                              const QStringList& allowed)
{
    if (probabilities.isEmpty())
        return std::nullopt;
    const auto [bestCode, bestProbability] = overallBest(probabilities);

    std::optional<QString> bestAllowed;
    double bestAllowedProbability = 0;
    // An allowed language absent from the map is skipped, not counted as zero, so bestAllowed
    // stays empty when none was measured. On equal values the earlier allowed one wins.
    for (const QString& code : allowed) {
        const auto it = probabilities.constFind(code);
        if (it == probabilities.constEnd())
            continue;
        if (!bestAllowed || it.value() > bestAllowedProbability) {
            bestAllowed = code;
            bestAllowedProbability = it.value();
        }
    }

    // With only Swedish allowed, Norwegian 0.80 and Swedish 0.18 give Swedish, as 0.15 is enough;
    // 0.90 and 0.08 give Norwegian; 0.60 and 0.10 give Swedish again, since nothing reaches 0.75.
    if (bestAllowed && (bestAllowedProbability >= 0.15 || bestProbability < 0.75))
        return bestAllowed;
    if (bestProbability >= 0.75)
        return bestCode;
    // Reached only when no allowed language was measured and no other one is clear.
    if (allowed.isEmpty())
        return std::nullopt;
    return allowed.first();
}

// For a detector that reports a single language: an allowed one is taken at any probability,
// another only from 0.75.
QString choose(const QString& detected, double probability, const QStringList& allowed)
{
    if (allowed.contains(detected))
        return detected;
    if (probability >= 0.75)
        return detected;
    return allowed.isEmpty() ? QStringLiteral("en") : allowed.first();
}

// Before the lock this is the allowed language with the most evidence so far, without any
// threshold, so the answer can change from sample to sample.
QString Lock::provisional(const QStringList& allowed) const
{
    if (code)
        return *code;
    std::optional<QString> best;
    double bestEvidence = 0;
    for (const QString& candidate : allowed) {
        const auto it = evidence.constFind(candidate);
        if (it == evidence.constEnd())
            continue;
        if (!best || it.value() > bestEvidence) {
            best = candidate;
            bestEvidence = it.value();
        }
    }
    if (best)
        return *best;
    return allowed.isEmpty() ? QStringLiteral("en") : allowed.first();
}

std::optional<QString> Lock::add(const QMap<QString, double>& probabilities, int words,
                                 const QStringList& allowed)
{
    // Samples under three words are not counted at all, so they do not bring the four-sample limit
    // nearer either.
    if (code || words < 3)
        return code;
    for (auto it = probabilities.constBegin(); it != probabilities.constEnd(); ++it)
        evidence[it.key()] += it.value();
    ++samples;

    double sum = 0;
    for (double value : evidence)
        sum += value;
    // Written as a negation so that a NaN sum is caught too; the division below needs a positive
    // sum.
    if (!(sum > 0))
        return code;
    QMap<QString, double> shares;
    // Shares add up to one, which lets choose() apply its thresholds to summed evidence. Swedish
    // 0.9 then 0.8 against English 0.1 then 0.2 sums to 1.7 and 0.3, so the shares are 0.85 and
    // 0.15 and Swedish locks at the second sample.
    for (auto it = evidence.constBegin(); it != evidence.constEnd(); ++it)
        shares.insert(it.key(), it.value() / sum);

    const auto chosen = choose(shares, allowed);
    if (!chosen)
        return std::nullopt;
    const auto share = shares.constFind(*chosen);
    // A share of 0.8 locks from the second sample. From the fourth, whatever was chosen locks,
    // even a fallback language that has no share, so that weak evidence does not leave the choice
    // open for good.
    const bool locks = share != shares.constEnd()
                           ? (samples >= 2 && share.value() >= 0.8) || samples >= 4
                           : samples >= 4;
    if (locks)
        code = chosen;
    return code;
}

} // namespace quillmere::CallLanguages
