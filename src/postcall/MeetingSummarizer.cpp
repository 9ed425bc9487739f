/*
 * Turns a meeting transcript into a summary, action items and facts with one request to a model
 * server. The transcript is flattened to text, placed after a set of rules and sent with a JSON
 * schema; the reply is then parsed and its types are checked again. One summarize() overload talks
 * to a server on a given port, while the other first leases an on-demand server and delegates to
 * it. An unusable reply ends as SummarizerError.
 */
#include "postcall/MeetingSummarizer.h"

#include "records/CallLanguages.h"
#include "runtime/ModelServerClient.h"
#include "runtime/OnDemandModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <exception>
#include <optional>

namespace quillmere::MeetingSummarizer {

using namespace Qt::StringLiterals;

SummarizerError::SummarizerError(Kind kind)
    : UserFacingError(u"Meeting summary generation failed."_s), kind_(kind)
{}

namespace {

constexpr int maxTokens = 3000;

const QString& rules()
{
    static const QString text =
        QStringList{
            uR"x(Summarize this meeting transcript, extract action items, and pull out durable facts worth remembering for a FUTURE call with this same person or company.)x"_s,
            QString(),
            u"Rules:"_s,
            uR"x(- "owner": the real name of the person responsible, ONLY if a real name is stated in the transcript (via self-introduction or another speaker naming them). If the owner can only be identified by a generic label like "Speaker B" or "Them (Speaker B)", leave owner as an empty string.)x"_s,
            uR"x(- "due": the due date or timeframe, ONLY if explicitly stated in the transcript. If none was mentioned, leave due as an empty string. Do not guess or infer a date.)x"_s,
            uR"x(- "durable_facts": real, specific facts about the other party that would be useful context in a LATER, separate call -- their team size, tools they use, a stated requirement, a competitor they mentioned, a real constraint or preference. Do NOT repeat anything already captured in the summary or action items. Do NOT include vague or generic statements, pleasantries, or anything that's only true "for now" (like scheduling). If there are no real durable facts, return an empty list -- do not invent one to fill the field.)x"_s,
        }
            .join(u'\n');
    return text;
}

// A missing key, a value that is not a string and a blank string all become nullopt. The prompt
// asks for an empty string where no owner or due date was stated, so "" in the reply ends as an
// unset field.
std::optional<QString> trimmedString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString format(const QList<TranscriptTurn>& transcript)
{
    QStringList lines;
    lines.reserve(transcript.size());
    for (const TranscriptTurn& turn : transcript)
        lines.append(turn.speaker + u": "_s + turn.text);
    return lines.join(u'\n');
}

QString buildPrompt(const QString& transcriptText, const QString& language)
{
    QString prompt = rules();
    // Without a sentence for this language the prompt says nothing about the language of the
    // reply.
    if (const auto sentence = CallLanguages::writeIn(language))
        prompt += u"\n        - Language: "_s + *sentence +
                  u" This applies to the summary, every action item and every fact."_s;
    return prompt + u"\n\nTranscript:\n"_s + transcriptText;
}

const QJsonObject& responseSchema()
{
    // Built once on first use; initialising a function-local static is thread-safe, so requests on
    // several threads can share it. The keys must match those parse() reads, or a reply that fits
    // the schema is rejected or loses fields.
    static const QJsonObject schema = [] {
        const QJsonObject string{{u"type"_s, u"string"_s}};
        const QJsonObject item{
            {u"type"_s, u"object"_s},
            {u"properties"_s,
             QJsonObject{{u"text"_s, string}, {u"owner"_s, string}, {u"due"_s, string}}},
            {u"required"_s, QJsonArray{u"text"_s, u"owner"_s, u"due"_s}}};
        return QJsonObject{
            {u"type"_s, u"object"_s},
            {u"properties"_s,
             QJsonObject{
                 {u"summary"_s, string},
                 {u"action_items"_s, QJsonObject{{u"type"_s, u"array"_s}, {u"items"_s, item}}},
                 {u"durable_facts"_s, QJsonObject{{u"type"_s, u"array"_s}, {u"items"_s, string}}}}},
            {u"required"_s, QJsonArray{u"summary"_s, u"action_items"_s, u"durable_facts"_s}}};
    }();
    return schema;
}

bool isGenericOwner(const QString& trimmedOwner)
{
    // The label must fill the whole string. "them (speaker 2)" matches, since case is ignored and
    // the parentheses are optional; "Speaker B and Anna" does not, since only one run of letters
    // or digits may follow "Speaker". Leading spaces would defeat "Them", so the owner must arrive
    // trimmed.
    static const QRegularExpression label(
        uR"x(^Them$|^(Them\s*)?\(?\s*Speaker\s+[A-Za-z0-9]+\s*\)?$)x"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return label.match(trimmedOwner).hasMatch();
}

MeetingSummary parse(const QString& content)
{
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    // Malformed JSON gives a null document, so this test rejects it along with a top-level array.
    if (!document.isObject())
        throw SummarizerError();
    const QJsonObject object = document.object();
    const QJsonValue summary = object.value(u"summary"_s);
    const QJsonValue items = object.value(u"action_items"_s);
    // An empty summary or an empty item list passes; a missing key or a wrong type fails.
    if (!summary.isString() || !items.isArray())
        throw SummarizerError();

    MeetingSummary result;
    result.summary = summary.toString().trimmed();
    for (const QJsonValue& value : items.toArray()) {
        // One item of the wrong kind means the reply as a whole is not what was asked for.
        if (!value.isObject())
            throw SummarizerError();
        const QJsonObject entry = value.toObject();
        const auto text = trimmedString(entry, u"text"_s);
        // An item without text is dropped alone; the rest of the reply is kept.
        if (!text)
            continue;
        ActionItem item;
        item.text = *text;
        item.owner = trimmedString(entry, u"owner"_s);
        // A model may return a generic label despite the prompt; the item then stays and loses
        // only its owner.
        if (item.owner && isGenericOwner(*item.owner))
            item.owner.reset();
        item.due = trimmedString(entry, u"due"_s);
        result.actionItems.append(item);
    }

    const QJsonValue facts = object.value(u"durable_facts"_s);
    if (facts.isArray()) {
        const QJsonArray list = facts.toArray();
        // Facts are taken all or not at all and never fail the reply: ["uses Linux", 3] yields
        // none but keeps the summary, while ["uses Linux", " "] yields one.
        const bool allStrings =
            std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); });
        if (allStrings) {
            for (const QJsonValue& value : list) {
                const QString text = value.toString().trimmed();
                if (!text.isEmpty()) {
                    ExtractedFact fact;
                    fact.text = text;
                    result.extractedFacts.append(fact);
                }
            }
        }
    }
    return result;
}

// The arguments are taken by value, so they live in the coroutine's frame and stay valid while it
// is suspended.
QCoro::Task<MeetingSummary> summarize(QList<TranscriptTurn> transcript, QString language,
                                      int genServerPort, std::stop_token stop)
{
    if (transcript.isEmpty())
        throw SummarizerError();
    const QString prompt = buildPrompt(format(transcript), language);
    const ModelRequestOptions options{requestTimeout, u"generate"_s, stop};
    // A client of its own, so the request may run on any thread's event loop.
    ModelServerClient client;
    auto sending = client.chat(genServerPort, prompt, maxTokens,
                               ChatSchema{u"meeting_summary"_s, responseSchema()}, options);
    std::optional<QString> content;
    try {
        // Only KBError is turned into a failed summary; anything else thrown by the request
        // reaches the caller unchanged.
        content = co_await std::move(sending);
    } catch (const KBError&) {
        content.reset(); // a reply of the wrong shape is a failed summary
    }
    if (!content)
        throw SummarizerError();
    co_return parse(*content);
}

QCoro::Task<MeetingSummary> summarize(QList<TranscriptTurn> transcript, QString language,
                                      OnDemandModelServer& gen, std::stop_token stop)
{
    auto acquiring = gen.acquire();
    // The lease is a local that spans the whole request, and the port is read only after it was
    // granted. gen is held by reference and must outlive this coroutine.
    ModelServerLease lease = co_await std::move(acquiring);
    std::optional<MeetingSummary> result;
    std::exception_ptr error;
    try {
        auto summarizing = summarize(std::move(transcript), std::move(language), gen.port(), stop);
        result = co_await std::move(summarizing);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

} // namespace quillmere::MeetingSummarizer
