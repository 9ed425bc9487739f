#include "Grounded.h"

#include "Fixture.h"
#include "Meaning.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

QSet<QString> contentSet(const QString& text)
{
    const QStringList list = contentWords(text);
    return QSet<QString>(list.begin(), list.end());
}

// Sentences of a text: a cut after ".", "!" or "?" that a space and a capital or digit follow.
QStringList sentencesOf(const QString& text)
{
    static const QRegularExpression boundary(QStringLiteral("(?<=[.!?])\\s+(?=[A-Z0-9\"$€£])"));
    QStringList result;
    for (const QString& piece : text.split(boundary, Qt::SkipEmptyParts)) {
        const QString sentence = piece.trimmed();
        if (!sentence.isEmpty())
            result << sentence;
    }
    return result;
}

bool hasNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("\\d|\\b(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|"
                       "fifteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|"
                       "thousand|million)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return number.match(text).hasMatch();
}

bool asksForAmount(const QString& question)
{
    static const QRegularExpression amount(
        QStringLiteral("\\b(how much|how many|price|prices|pricing|cost|costs|fee|fees|charge|"
                       "rate|when|date|long|often)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return amount.match(question).hasMatch();
}

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The text between `start` and the next `end` (or the end of the prompt).
QString between(const QString& prompt, const QString& start, const QString& end)
{
    const qsizetype from = prompt.indexOf(start);
    if (from < 0)
        return {};
    const qsizetype begin = from + start.size();
    const qsizetype to = end.isEmpty() ? -1 : prompt.indexOf(end, begin);
    return prompt.mid(begin, to < 0 ? -1 : to - begin);
}

// ---- answers ----

struct Passage
{
    int document = 0;
    QString sentence;
    int order = 0;
    // What the sentence stands under: the passage's label, the heading line before it, and the
    // question an FAQ asks right before it. Its words count towards a match, at a lower weight.
    QString context;
};

// Capitalized words that open a sentence and hardly ever stand inside one: after a few words
// without a full stop, they show that those words were a heading line the text ran together.
bool opensSentence(const QString& word)
{
    static const QSet<QString> openers = {
        "The",   "A",    "An",  "Is",   "Are",   "Do",   "Does", "Can",   "Could",
        "Will",  "What", "How", "When", "Where", "Why",  "Who",  "Which", "Every",
        "Each",  "All",  "You", "We",   "Our",   "Your", "They", "It",    "This",
        "These", "Yes",  "No",  "If",   "In",    "For",  "To",   "With",  "There"};
    return openers.contains(word);
}

bool endsSentence(const QString& text)
{
    return text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?');
}

// A heading line that the document's text ran into the sentence after it ("Term The initial
// term …", "Frequently asked questions Is there …"): the heading and the sentence; nothing
// when the sentence opens with no heading.
std::optional<std::pair<QString, QString>> headingAndSentence(const QString& sentence)
{
    const QStringList parts = sentence.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < std::min<qsizetype>(parts.size(), 7); ++i) {
        if (endsSentence(parts[i - 1]) || parts[i - 1].endsWith(u',') ||
            parts[i - 1].endsWith(u':') || parts[i - 1].endsWith(u';'))
            return std::nullopt;
        if (opensSentence(parts[i]))
            return std::pair{parts.mid(0, i).join(u' '), parts.mid(i).join(u' ')};
    }
    return std::nullopt;
}

// The sentences of one passage line with what each stands under. A heading, a leading copy of
// the passage's own title or heading, and an FAQ's question line are no answer: they become the
// context of the sentences after them.
QList<Passage> passageSentences(int document, const QString& line, int firstOrder)
{
    // A passage opens with its "[title › heading] " label, which is no part of a sentence.
    static const QRegularExpression label(QStringLiteral("^\\[([^\\]]*)\\]\\s*"));
    QString text = line;
    const auto labelled = label.match(text);
    const QString labelText = labelled.hasMatch() ? labelled.captured() : QString();
    text.remove(0, labelText.size());
    // The text repeats the title or heading where the document's first line or a heading
    // line stood.
    for (const QString& part : labelled.captured(1).split(QStringLiteral(" \u203A "))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && text.size() > name.size() &&
            text.startsWith(name, Qt::CaseInsensitive) && text[name.size()] == u' ')
            text = text.mid(name.size() + 1).trimmed();
    }

    QList<Passage> result;
    QString heading, question;
    for (QString sentence : sentencesOf(text)) {
        if (const auto split = headingAndSentence(sentence)) {
            heading = split->first;
            sentence = split->second;
        }
        if (!endsSentence(sentence) && sentence.split(u' ', Qt::SkipEmptyParts).size() <= 8) {
            heading = sentence; // a heading line of its own
            continue;
        }
        if (sentence.endsWith(u'?')) {
            question = sentence;
            continue;
        }
        result.append({document, sentence, firstOrder + int(result.size()),
                       labelText + u' ' + heading + u' ' + question});
        question.clear();
    }
    return result;
}

QString answer(const QString& prompt)
{
    const QString firstLine = prompt.section(u'\n', 0, 0);
    QString question = between(firstLine, QStringLiteral("A user asked: \""), QString());
    question.chop(question.endsWith(u'"') ? 1 : 0);
    const QString english =
        between(prompt, QStringLiteral("(In English: \""), QStringLiteral("\")"));
    const QString asked = english.isEmpty() ? question : english;

    const QString material =
        between(prompt, QStringLiteral("subjects.\n\n"), QStringLiteral("\n\nAnswer the user's"));
    QList<Passage> passages;
    int document = 0;
    for (const QString& line : material.split(u'\n')) {
        static const QRegularExpression header(QStringLiteral("^\\[Document (\\d+): "));
        if (const auto match = header.match(line); match.hasMatch())
            document = match.captured(1).toInt();
        else if (line.startsWith(QLatin1String("- ")) && document > 0)
            passages += passageSentences(document, line.mid(2), int(passages.size()));
    }

    const QSet<QString> wanted = contentSet(asked);
    const bool amount = asksForAmount(asked);
    // A word that few sentences hold tells them apart: "premium" counts for more than "plan"
    // in a price list where every line names a plan. A word the sentence itself holds counts
    // for more than one it only stands under: a document's title is over all of its sentences.
    QList<QSet<QString>> own, under;
    QMap<QString, int> holders;
    for (const Passage& passage : passages) {
        own.append(contentSet(passage.sentence));
        under.append(contentSet(passage.context) - own.last());
        for (const QString& word : own.last() + under.last())
            ++holders[word];
    }
    double bestScore = 0;
    std::optional<Passage> best;
    QList<std::pair<double, Passage>> scored;
    for (qsizetype i = 0; i < passages.size(); ++i) {
        const Passage& passage = passages[i];
        double score = 0;
        for (const QString& word : wanted) {
            const double weight = own[i].contains(word) ? 1 : under[i].contains(word) ? 0.5 : 0;
            score += weight * (1 + std::log(double(passages.size()) / holders.value(word, 1)));
        }
        if (score > 0 && amount && hasNumber(passage.sentence))
            score += 0.5;
        scored.append({score, passage});
        if (score > bestScore) {
            bestScore = score;
            best = passage;
        }
    }
    if (!best)
        return QStringLiteral("The material doesn't mention that.\nSOURCES: none");

    // A second sentence of the same document joins when it matches as well.
    QStringList chosen{best->sentence};
    for (const auto& [score, passage] : scored) {
        // A passage after the first of its paragraph repeats the paragraph's first sentence.
        if (passage.order != best->order && passage.document == best->document &&
            score >= bestScore && chosen.size() < 2 && !chosen.contains(passage.sentence))
            chosen << passage.sentence;
    }
    QString text = chosen.join(u' ');
    if (prompt.contains(QLatin1String("This is a yes/no question"))) {
        static const QRegularExpression negation(
            QStringLiteral("\\b(not|no|never|cannot|can't|doesn't|isn't|aren't|won't|don't)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        text =
            (negation.match(text).hasMatch() ? QStringLiteral("No. ") : QStringLiteral("Yes. ")) +
            text;
    }
    return text + QStringLiteral("\nSOURCES: ") + QString::number(best->document);
}

QString answerCheck(const QString& prompt)
{
    const QString question =
        between(prompt, QStringLiteral("\n\nQuestion: "), QStringLiteral("\nAnswer: "));
    const QString answerText =
        between(prompt, QStringLiteral("\nAnswer: "), QStringLiteral("\n\n1. "));
    const QStringList askedWords = contentWords(question);
    const QSet<QString> stated = contentSet(answerText);
    QStringList shared;
    for (const QString& word : askedWords)
        if (stated.contains(word) && !shared.contains(word))
            shared << word;
    const QSet<QString> askedSet(askedWords.begin(), askedWords.end());
    static const QRegularExpression declines(
        QStringLiteral("doesn't mention|does not mention|"
                       "doesn't say|does not say|no information"),
        QRegularExpression::CaseInsensitiveOption);
    const bool same = !askedSet.isEmpty() && !declines.match(answerText).hasMatch() &&
                      2 * shared.size() >= askedSet.size() &&
                      (!asksForAmount(question) || hasNumber(answerText));
    QStringList statedWords = contentWords(answerText).mid(0, 6);
    return jsonText({{"asked", askedWords.mid(0, 6).join(u' ')},
                     {"stated", statedWords.join(u' ')},
                     {"same", same}});
}

// ---- transcripts ----

struct Said
{
    QString speaker;
    QString sentence;
};

QList<Said> transcriptSentences(const QString& prompt)
{
    QList<Said> result;
    const qsizetype at = prompt.lastIndexOf(QLatin1String("\n\nTranscript:\n"));
    if (at < 0)
        return result;
    for (const QString& line : prompt.mid(at + 14).split(u'\n')) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon <= 0)
            continue;
        for (const QString& sentence : sentencesOf(line.mid(colon + 2)))
            result.append({line.left(colon), sentence});
    }
    return result;
}

bool commitsToAction(const QString& sentence)
{
    static const QRegularExpression commitment(
        QStringLiteral("\\b(i will|i'll|we will|we'll|let me|i can|we can|i am going to|"
                       "i'm going to|we are going to|we're going to|need to|have to|will send|"
                       "follow up|going to send|promise)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return !sentence.endsWith(u'?') && commitment.match(sentence).hasMatch();
}

// The user's side of the call: what "You" say they will do are the user's own next steps; the
// customer's "we will" is not.
bool saidByUser(const Said& said)
{
    return said.speaker == QLatin1String("You") || said.speaker.startsWith(QLatin1String("You "));
}

bool saidByCustomer(const Said& said)
{
    return said.speaker.startsWith(QLatin1String("Them"));
}

// Greetings, thanks and goodbyes: a call's small talk, which no summary repeats.
bool smallTalk(const QString& sentence)
{
    static const QRegularExpression courtesy(
        QStringLiteral("\\b(hello|hi|hey|thanks|thank|welcome|bye|goodbye|joining|pleasure|nice "
                       "to|good (morning|afternoon|evening)|talk soon|have a good)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return courtesy.match(sentence).hasMatch() && !hasNumber(sentence);
}

QString dueOf(const QString& sentence)
{
    static const QRegularExpression due(
        QStringLiteral("\\b((by|on|before|until|next) )?(monday|tuesday|wednesday|thursday|friday|"
                       "saturday|sunday|tomorrow|today|tonight|next week|next month|end of the "
                       "(week|month|quarter)|january|february|march|april|may|june|july|august|"
                       "september|october|november|december)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = due.match(sentence);
    return match.hasMatch() ? match.captured(3) : QString();
}

// Sentences with a number, or with a capitalized word that does not open the sentence.
bool holdsFact(const QString& sentence)
{
    if (sentence.endsWith(u'?'))
        return false;
    if (hasNumber(sentence))
        return true;
    const QStringList parts = sentence.split(u' ', Qt::SkipEmptyParts);
    static const QSet<QString> ordinary = {"I",        "I'll",   "I'm",      "I've",
                                           "I'd",      "Monday", "Tuesday",  "Wednesday",
                                           "Thursday", "Friday", "Saturday", "Sunday"};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString word = parts[i];
        if (word.front().isUpper() &&
            !ordinary.contains(word.chopped(word.back().isPunct() ? 1 : 0)))
            return true;
    }
    return false;
}

QString summary(const QString& prompt)
{
    const QList<Said> said = transcriptSentences(prompt);
    // Sentences that carry the call's most frequent content words make the summary, in the order
    // they were said; small talk and short replies are left out, and what was stated comes
    // before what was only asked.
    QMap<QString, int> frequency;
    for (const Said& s : said)
        for (const QString& word : contentSet(s.sentence))
            ++frequency[word];
    QList<std::pair<double, int>> ranked;
    for (qsizetype i = 0; i < said.size(); ++i) {
        const QSet<QString> content = contentSet(said[i].sentence);
        if (content.size() < 2 || smallTalk(said[i].sentence))
            continue;
        double score = 0;
        for (const QString& word : content)
            score += frequency.value(word);
        score = score / std::sqrt(double(content.size())) + 0.01 * double(content.size());
        ranked.append({said[i].sentence.endsWith(u'?') ? score / 4 : score, int(i)});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<int> picked;
    // About one sentence in four, at least one and at most three.
    const qsizetype length = std::clamp<qsizetype>(said.size() / 4, 1, 3);
    for (qsizetype i = 0; i < ranked.size() && i < length; ++i)
        picked << ranked[i].second;
    std::sort(picked.begin(), picked.end());
    QStringList summaryText;
    for (const int i : picked)
        summaryText << said[i].sentence;

    QJsonArray items;
    QStringList itemTexts;
    for (const Said& s : said) {
        if (!saidByUser(s) || !commitsToAction(s.sentence) || itemTexts.contains(s.sentence))
            continue;
        itemTexts << s.sentence;
        items.append(QJsonObject{{"text", s.sentence}, {"owner", ""}, {"due", dueOf(s.sentence)}});
    }
    QJsonArray facts;
    for (const Said& s : said) {
        if (holdsFact(s.sentence) && !itemTexts.contains(s.sentence) &&
            !summaryText.contains(s.sentence))
            facts.append(s.sentence);
    }
    return jsonText(
        {{"summary", summaryText.join(u' ')}, {"action_items", items}, {"durable_facts", facts}});
}

QString dealNotes(const QString& prompt)
{
    const QList<Said> said = transcriptSentences(prompt);
    using RE = QRegularExpression;
    const auto i = RE::CaseInsensitiveOption;
    // The customer's sentences on a subject, questions too: a prospect states a need as often
    // by asking whether it is met ("Do you support single sign-on?").
    const auto customerOn = [&](const RE& pattern, bool questions, int most) {
        QStringList found;
        for (const Said& s : said)
            if (saidByCustomer(s) && (questions || !s.sentence.endsWith(u'?')) &&
                pattern.match(s.sentence).hasMatch() && !found.contains(s.sentence) &&
                found.size() < most)
                found << s.sentence;
        return found;
    };
    const QStringList need = customerOn(
        RE(QStringLiteral("\\b(need|needs|looking for|want|wants|problem|struggle|struggling|"
                          "seats?|users?|licen[cs]es?|single sign-on|sign on|sso|saml|okta|"
                          "secure|security|encrypt\\w*|data|integrat\\w*)\\b"),
           i),
        true, 3);
    QStringList budget;
    for (const QString& sentence :
         customerOn(RE(QStringLiteral("\\b(budget|spend|afford)\\b"), i), false, 1))
        if (hasNumber(sentence))
            budget << sentence;
    // When they want to start, decide or go live: such a step together with a time.
    QStringList timeline;
    static const RE when(QStringLiteral("\\b(by|in|before|next|this|when|soon|today|tomorrow|"
                                        "monday|tuesday|wednesday|thursday|friday|week|month|"
                                        "quarter|year)\\b"),
                         i);
    for (const QString& sentence : customerOn(
             RE(QStringLiteral("\\b(go live|start|decide|launch|roll out|pilot)\\b"), i), true, 3))
        if (timeline.isEmpty() && when.match(sentence).hasMatch())
            timeline << sentence;
    // Who approves: what the customer said about it, as no name was given.
    QJsonArray decisionMakers;
    for (const QString& sentence : customerOn(
             RE(QStringLiteral("\\b(approve|approves|approval|sign off|signs off|decide|decides|"
                               "decision)\\b"),
                i),
             true, 2))
        decisionMakers.append(sentence);
    QJsonArray objections;
    static const RE concern(QStringLiteral("\\b(expensive|too much|concern|concerned|worried|"
                                           "worry|risk|hesitant)\\b"),
                            i);
    for (const Said& s : said)
        if (saidByCustomer(s) && concern.match(s.sentence).hasMatch())
            objections.append(s.sentence);
    QString nextStep;
    for (const Said& s : said)
        if (saidByUser(s) && commitsToAction(s.sentence) && !dueOf(s.sentence).isEmpty()) {
            nextStep = s.sentence;
            break;
        }
    return jsonText({{"need", need.join(u' ')},
                     {"budget", budget.join(u' ')},
                     {"timeline", timeline.join(u' ')},
                     {"decision_makers", decisionMakers},
                     {"competitors", QJsonArray()},
                     {"objections", objections},
                     {"next_step", nextStep}});
}

QString followUp(const QString& prompt)
{
    const QString greeting = between(prompt, QStringLiteral("Greeting: \""), QStringLiteral("\""));
    const QString summaryLine =
        between(prompt, QStringLiteral("\nSummary: "), QStringLiteral("\n"));
    QStringList steps;
    const QString items =
        between(prompt, QStringLiteral("\nAction items:\n"), QStringLiteral("\n\n"));
    for (const QString& line : items.split(u'\n'))
        if (line.startsWith(QLatin1String("- ")))
            steps << line;
    QString text = (greeting.isEmpty() ? QStringLiteral("Hi,") : greeting) +
                   QStringLiteral("\n\nThank you for your time today.");
    if (!summaryLine.trimmed().isEmpty())
        text += u' ' + summaryLine.trimmed();
    if (!steps.isEmpty())
        text += QStringLiteral("\n\nNext steps:\n") + steps.join(u'\n');
    return text + QStringLiteral("\n\nBest,");
}

} // namespace

bool groundedModel(const std::string& path)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.trimmed() == "standin: grounded") {
            loadMeanings(path);
            return true;
        }
    return false;
}

std::optional<QString> groundedReply(const QString& prompt)
{
    if (prompt.startsWith(QLatin1String("A user asked: \"")))
        return answer(prompt);
    if (prompt.startsWith(QLatin1String("A user asked a question and got an answer.")))
        return answerCheck(prompt);
    if (prompt.startsWith(QLatin1String("Summarize this meeting transcript")))
        return summary(prompt);
    if (prompt.startsWith(QLatin1String("From this sales call transcript, fill in deal notes")))
        return dealNotes(prompt);
    if (prompt.startsWith(QLatin1String("Write a short, friendly follow-up email")))
        return followUp(prompt);
    return std::nullopt;
}

} // namespace standin
