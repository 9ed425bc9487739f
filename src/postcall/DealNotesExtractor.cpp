/*
 * Has a language model fill in deal notes from a sales call and turns its JSON reply into
 * DealNotes. extract() holds a lease on the model server while prompt() builds the text, call()
 * sends it along with schema(), and parse() reads the reply. isBlank() then sorts out answers that
 * only say there is no answer, because a model may write a word where an empty value was asked
 * for. A bad field is merely dropped, whereas a reply without content or without a JSON object
 * ends in Failure.
 */
#include "postcall/DealNotesExtractor.h"

#include "postcall/MeetingSummarizer.h"
#include "records/CallLanguages.h"
#include "runtime/ModelServerClient.h"
#include "runtime/OnDemandModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace quillmere::DealNotesExtractor {

using namespace Qt::StringLiterals;

namespace {

constexpr int maxTokens = 800;

const QString& rules()
{
    // The quoted field names must match the keys in schema() and parse(). A name changed in one
    // place only would read as a missing field and vanish without an error.
    static const QString text =
        QStringList{
            uR"x(From this sales call transcript, fill in deal notes. "You" is the seller; "Them" is the customer side.)x"_s,
            QString(),
            u"Rules:"_s,
            u"- Use ONLY what was actually said in the transcript. Never guess or infer."_s,
            uR"x(- If a field was not mentioned, return "" (nothing at all) or [] -- never words like "empty", "none" or "not mentioned".)x"_s,
            uR"x(- "need": the business problem the customer wants solved, one short sentence. "" if they didn't describe one (for example a social chat or a support check-in).)x"_s,
            uR"x(- "budget": an amount of money or a spending limit the customer stated, e.g. "about $20,000 this year". A complaint that something is expensive is an objection, not a budget.)x"_s,
            uR"x(- "timeline": when the customer wants to buy, decide, start or go live, e.g. "by November". Not the date of the next meeting.)x"_s,
            uR"x(- "decision_makers": each person who decides or approves, as one entry with name and role together, e.g. "Mara Kestrel (COO)".)x"_s,
            uR"x(- "competitors": other vendors or products the customer uses today or is considering instead of the seller's.)x"_s,
            uR"x(- "objections": concerns the customer raised about buying from the seller (price, security, timing, switching). Not product bugs, and not complaints about other vendors.)x"_s,
            uR"x(- "next_step": a concrete next step both sides agreed on, with its date if stated. "" for a vague "talk soon".)x"_s,
        }
            .join(u'\n');
    return text;
}

// In their stored order; compared with the whole comparison form.
const QStringList& placeholders()
{
    // Entries must be lower case and free of spaces, dots and quotes at either end, because
    // isBlank() brings the value into that form before comparing. The whole value has to match:
    // "None." is a placeholder, "none of them can sign" is not.
    static const QStringList list = {
        u"empty"_s,
        u"empty string"_s,
        u"none"_s,
        u"n/a"_s,
        u"na"_s,
        u"not mentioned"_s,
        u"not stated"_s,
        u"not specified"_s,
        u"unknown"_s,
        u"null"_s,
        u"nil"_s,
        u"-"_s,
        u"tom"_s,
        u"ingen"_s,
        u"inget"_s,
        u"inga"_s,
        u"ej nämnt"_s,
        u"inte nämnt"_s,
        u"okänt"_s,
        u"ikke nevnt"_s,
        u"ikke nævnt"_s,
        u"ukjent"_s,
        u"ukendt"_s,
        u"keine"_s,
        u"nicht erwähnt"_s,
        u"unbekannt"_s,
        u"ei mainittu"_s,
        u"tuntematon"_s,
        u"non mentionné"_s,
        u"aucun"_s,
        u"no mencionado"_s,
        u"ninguno"_s,
        u"não mencionado"_s,
        u"nenhum"_s,
        u"non menzionato"_s,
        u"nessuno"_s,
    };
    return list;
}

bool isStrippedInComparison(QChar c)
{
    return c == u' ' || c == u'.' || c == u'"' || c == u'\'';
}

// A missing key, a value of another type and a placeholder all give nothing. A kept value is only
// trimmed; its case, quotes and full stop survive, since the comparison form stays inside
// isBlank().
std::optional<QString> textField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (isBlank(text))
        return std::nullopt;
    return text;
}

QStringList listField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    // A single entry that is not a string discards the list: ["price", 3] gives an empty list. A
    // placeholder costs only itself: ["price", "none"] gives ["price"].
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); }))
        return {};
    QStringList entries;
    for (const QJsonValue& entry : array) {
        const QString text = entry.toString().trimmed();
        if (!isBlank(text))
            entries.append(text);
    }
    return entries;
}

} // namespace

// Lowers the case, strips spaces, dots and quotes from both ends, then tests what remains. The
// value " 'N/A.' " becomes "n/a" and matches a placeholder, while "..." shrinks to an empty form.
bool isBlank(const QString& value)
{
    const QString lower = value.toLower();
    qsizetype start = 0, end = lower.size();
    while (start < end && isStrippedInComparison(lower[start]))
        ++start;
    while (end > start && isStrippedInComparison(lower[end - 1]))
        --end;
    const QString form = lower.mid(start, end - start);
    // Matches a value that opens with a single word of letters or underscores, a colon and white
    // space, such as "budget: none". "by friday: call" does not match because of the space before
    // the colon. The option lets \s cover Unicode spaces too.
    static const QRegularExpression keyEcho(u"^[a-z_]+:\\s"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    // The "[]" test looks at the end only, so it also catches "competitors:[]", which has no white
    // space for the pattern above.
    return form.endsWith(u"[]"_s) || keyEcho.match(form).hasMatch() || form.isEmpty() ||
           placeholders().contains(form);
}

const QJsonObject& schema()
{
    // All seven keys are required, so the model has to answer each one; "" and [] are its way to
    // say that nothing was mentioned.
    static const QJsonObject object = [] {
        const QJsonObject string{{u"type"_s, u"string"_s}};
        const QJsonObject strings{{u"type"_s, u"array"_s}, {u"items"_s, string}};
        return QJsonObject{
            {u"type"_s, u"object"_s},
            {u"properties"_s, QJsonObject{{u"need"_s, string},
                                          {u"budget"_s, string},
                                          {u"timeline"_s, string},
                                          {u"decision_makers"_s, strings},
                                          {u"competitors"_s, strings},
                                          {u"objections"_s, strings},
                                          {u"next_step"_s, string}}},
            {u"required"_s, QJsonArray{u"need"_s, u"budget"_s, u"timeline"_s, u"decision_makers"_s,
                                       u"competitors"_s, u"objections"_s, u"next_step"_s}}};
    }();
    return object;
}

QString prompt(const QString& transcriptText, const QString& language)
{
    // The language rule continues the list of rules and is left out when there is no sentence for
    // the language. The transcript always comes last.
    QString text = rules();
    if (const auto sentence = CallLanguages::writeIn(language))
        text +=
            u"\n        - Language: "_s + *sentence +
            uR"x( Translate what the customer said into that language rather than quoting it. Refer to the seller as "we" (in that language), never by the label "You".)x"_s;
    return text + u"\n\nTranscript:\n"_s + transcriptText;
}

DealNotes parse(const QString& content)
{
    // Only the outer shape is fatal: plain text or a JSON array throws, while "{}" gives notes
    // with every field empty.
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    if (!document.isObject())
        throw Failure();
    const QJsonObject object = document.object();
    DealNotes notes;
    notes.need = textField(object, u"need"_s);
    notes.budget = textField(object, u"budget"_s);
    notes.timeline = textField(object, u"timeline"_s);
    notes.decisionMakers = listField(object, u"decision_makers"_s);
    notes.competitors = listField(object, u"competitors"_s);
    notes.objections = listField(object, u"objections"_s);
    notes.nextStep = textField(object, u"next_step"_s);
    return notes;
}

QCoro::Task<QString> call(int port, QString prompt, std::optional<QJsonObject> schema,
                          int maxTokens, std::stop_token stop)
{
    // Without a schema the reply is free text, which is how draftFollowUp() uses this function.
    std::optional<ChatSchema> format;
    if (schema)
        format = ChatSchema{u"deal_notes"_s, *schema};
    const ModelRequestOptions options{MeetingSummarizer::requestTimeout, u"generate"_s, stop};
    ModelServerClient client;
    auto sending = client.chat(port, std::move(prompt), maxTokens, format, options);
    std::optional<QString> content;
    try {
        // Only a KBError turns into missing content and so into Failure; other exceptions pass
        // through to the caller.
        content = co_await std::move(sending);
    } catch (const KBError&) {
        content.reset(); // a reply of the wrong shape gives nothing
    }
    if (!content)
        throw Failure();
    co_return *content;
}

QCoro::Task<DealNotes> extract(QList<TranscriptTurn> transcript, QString language,
                               OnDemandModelServer& gen, std::stop_token stop)
{
    // Checked before acquire(), so an empty transcript never touches the server.
    if (transcript.isEmpty())
        throw Failure();
    auto acquiring = gen.acquire();
    // The lease is a local of the coroutine and so covers the request and the parsing, whether
    // they succeed or throw. If acquiring fails, there is no lease to give back.
    ModelServerLease lease = co_await std::move(acquiring);
    std::optional<DealNotes> notes;
    std::exception_ptr error;
    try {
        const QString text = prompt(MeetingSummarizer::format(transcript), language);
        // The port is asked for only once the lease is held.
        auto asking = call(gen.port(), text, schema(), maxTokens, stop);
        const QString content = co_await std::move(asking);
        notes = parse(content);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    // notes is set here: either parse() returned a value or the error was rethrown above.
    co_return std::move(*notes);
}

} // namespace quillmere::DealNotesExtractor
