/*
 * Words the request to the answer model and interprets what comes back. The material must already
 * carry its document numbers when it reaches the prompt; splitSources turns the numbers in the
 * reply into names, so the names have to be passed in the order of those blocks. declaresNoMatch
 * needs both the raw reply and its split form, because the split answer no longer holds the
 * sources line. tier stands apart and grades by scores alone.
 */
#include "knowledge/answers/AnswerText.h"

#include <QRegularExpression>

#include <limits>

namespace quillmere::AnswerText {

QString prompt(const PromptInput& input)
{
    QString prompt = QStringLiteral("A user asked: \"") + input.question + u'"';
    if (input.englishRendering)
        prompt +=
            QStringLiteral("\n(In English: \"") + *input.englishRendering + QStringLiteral("\")");
    prompt += QStringLiteral(
        "\n\nHere is the closest-matching material found in the knowledge base, grouped by the "
        "document it came from. Different documents may be about different products or "
        "subjects.\n\n");
    prompt += input.material;
    prompt += QStringLiteral(
        "\n\nAnswer the user's question directly, using ONLY this material. Prefer the single "
        "document that actually answers the question. Combine facts from different documents "
        "only when the question needs them and they are clearly about the same subject. Never "
        "take a fact (a price, number, name or rule) stated about one product, feature or "
        "subject and present it as applying to a different one. If the material states a "
        "specific fact the question asks for -- a name, a number, a list, a yes or no -- state "
        "it plainly and completely.");
    if (input.verdictFirstYesNo) {
        prompt += QStringLiteral(
            " This is a yes/no question: begin your answer with \"Yes\" or \"No\" (or, if it asks "
            "you to compare, a short verdict such as \"Similar\" or \"Different\") -- but only "
            "when the material actually supports that verdict; otherwise say plainly that the "
            "material doesn't answer it.");
    }
    prompt += QStringLiteral(
        " If answering requires connecting more than one fact into a single conclusion, state "
        "that conclusion directly. If the specific product, plan, feature or name the question "
        "asks about doesn't appear in the material, say the material doesn't mention it. If none "
        "of the material states what was asked about the specific thing asked about, say so "
        "plainly in one sentence instead of answering with related information. One or two "
        "short sentences; do not repeat the question.");
    if (input.writeIn)
        prompt += u' ' + *input.writeIn;
    // splitSources and declaresNoMatch search for this marker, so a change of wording here has to
    // be made there too.
    prompt += QStringLiteral(
        "\n\nOn a final separate line, write \"SOURCES:\" followed by the numbers of the "
        "documents you actually used (for example \"SOURCES: 1\" or \"SOURCES: 1, 3\"), or "
        "\"SOURCES: none\" if the material doesn't answer it.");
    return prompt;
}

SplitReply splitSources(const QString& reply, const QStringList& documentNames)
{
    QStringList lines = reply.split(u'\n');
    qsizetype sourcesLine = -1;
    // Searched from the end, so an earlier line that happens to contain the marker stays in the
    // answer. Upper-casing accepts "Sources:" as well.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].toUpper().contains(QStringLiteral("SOURCES:"))) {
            sourcesLine = i;
            break;
        }
    }
    if (sourcesLine < 0)
        return {reply.trimmed(), {}};

    // Taking out this one line leaves whatever follows it in the answer.
    const QString line = lines.takeAt(sourcesLine);
    const QString numbers = line.mid(line.indexOf(u':') + 1);
    QStringList used;
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    auto runs = digits.globalMatch(numbers);
    // With three documents, "SOURCES: 1, 3, 3, 7" gives the first and third names: the repeat is
    // dropped and 7 is out of range. Documents that share a name are also listed once.
    while (runs.hasNext()) {
        bool ok = false;
        const qlonglong number = runs.next().captured().toLongLong(&ok);
        // A run too long for a 64-bit integer names no document.
        if (!ok || number < 1 || number > documentNames.size())
            continue;
        const QString& name = documentNames[qsizetype(number - 1)];
        if (!used.contains(name))
            used.append(name);
    }
    return {lines.join(u'\n').trimmed(), used};
}

bool isBareVerdict(const QString& text)
{
    // Stripping works from both ends inwards, so "No." becomes "no" and counts as bare, while "No,
    // it is extra" does not.
    const auto strip = [](QChar c) { return c.isSpace() || c.isPunct(); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text[begin]))
        ++begin;
    while (end > begin && strip(text[end - 1]))
        --end;
    const QString rest = text.mid(begin, end - begin).toLower();
    return rest.isEmpty() || rest == u"yes" || rest == u"no";
}

bool declaresNoMatch(const QString& reply, const SplitReply& split, bool yesNoQuestion)
{
    static const QRegularExpression none(QStringLiteral("SOURCES:\\s*none"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    // A reply that names a usable document is not overruled by "SOURCES: none" appearing elsewhere
    // in it.
    if (split.usedSources.isEmpty() && none.match(reply).hasMatch())
        return true;
    // A lone "yes" or "no" is a real answer to a yes-or-no question, but says nothing in reply to
    // "How much is it?".
    return !yesNoQuestion && isBareVerdict(split.answer);
}

QueryPath tier(double bestCosine, std::optional<double> topRankingScore)
{
    // Either score is enough: cosine 0.45 with a ranking score of 0.995 is tier1Instant, while
    // cosine 0.59 without a ranking is tier2Generated.
    if (bestCosine >= 0.6 || (topRankingScore && *topRankingScore >= 0.99))
        return QueryPath::tier1Instant;
    return QueryPath::tier2Generated;
}

} // namespace quillmere::AnswerText
