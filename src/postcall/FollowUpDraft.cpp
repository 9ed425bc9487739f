// The follow-up e-mail draft of the deal-notes namespace.
#include "postcall/DealNotesExtractor.h"

#include "records/CallLanguages.h"
#include "runtime/OnDemandModelServer.h"

#include <QRegularExpression>
#include <QStringList>

#include <exception>

namespace quillmere::DealNotesExtractor {

using namespace Qt::StringLiterals;

namespace {

constexpr int draftMaxTokens = 400;

const QString& draftRules()
{
    // The text ends with a line break, so followUpPrompt() can add further rules straight to the
    // list.
    static const QString text =
        u"Write a short, friendly follow-up email from the seller to the customer after this call.\n"_s
        uR"x(In the facts below, "You" means the seller (the person writing this email) and "Them" or "the customer" means the person receiving it. Write in the first person ("I'll send...", "you mentioned...") and keep who does what exactly as stated.)x"_s
        u"\n\nRules:\n"_s
        u"- Use ONLY the facts below. Do not add prices, dates, promises or details that aren't listed.\n"_s
        u"- Thank them, recap what was discussed in two or three sentences, list the agreed next steps, and close.\n"_s;
    return text;
}

QString greeting(const std::optional<QString>& contactName, const QString& language)
{
    // English gets its greeting word for word, such as "Hi Mara,". For other languages the prompt
    // only describes the greeting and closing and leaves the wording to the model. The comparison
    // is exact, so just the code "en" takes this branch.
    if (language == u"en"_s) {
        const QString hi = contactName ? u"Hi "_s + firstName(*contactName) + u","_s : u"Hi,"_s;
        return u"Greeting: \""_s + hi + u"\""_s +
               uR"x(. Sign off with "Best," and nothing after it.)x"_s;
    }
    QString text = u"Greeting: the usual friendly greeting in that language"_s;
    if (contactName)
        text += u" with the first name "_s + firstName(*contactName);
    return text +
           u". Sign off with the usual short closing in that language and nothing after it."_s;
}

// True for a line that is blank or stands wholly in square brackets, such as "[Your name]",
// ignoring spaces and tabs around it.
bool isLeftOver(const QString& line)
{
    qsizetype start = 0, end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    const QString core = line.mid(start, end - start);
    return core.isEmpty() || (core.startsWith(u'[') && core.endsWith(u']'));
}

} // namespace

QString firstName(const QString& contactName)
{
    // Skipping empty pieces lets "  Mara Kestrel" give "Mara". A name that is empty or only spaces
    // comes back unchanged.
    const QStringList pieces = contactName.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? contactName : pieces.first();
}

// Lists what the model may draw on. Parts without data are left out together with their headings,
// so the model sees no empty section to fill. An item with a due date reads "- Send the offer (due
// Friday)".
QString followUpFacts(const MeetingSummary& summary)
{
    QString facts = u"Summary: "_s + summary.summary + u"\n"_s;
    if (!summary.actionItems.isEmpty()) {
        QStringList lines;
        for (const ActionItem& item : summary.actionItems) {
            QString line = u"- "_s + item.text;
            if (item.due)
                line += u" (due "_s + *item.due + u")"_s;
            lines.append(line);
        }
        facts += u"Action items:\n"_s + lines.join(u'\n') + u"\n"_s;
    }
    if (summary.dealNotes && summary.dealNotes->nextStep)
        facts += u"Agreed next step: "_s + *summary.dealNotes->nextStep + u"\n"_s;
    return facts;
}

QString followUpPrompt(const MeetingSummary& summary, const std::optional<QString>& contactName,
                       const QString& language)
{
    QString text = draftRules();
    if (const auto sentence = CallLanguages::writeIn(language))
        text += u"- Language: "_s + *sentence;
    // The leading line break ends the language rule, which is added without one.
    text +=
        u"\n- Under 150 words. Plain text, no subject line. "_s + greeting(contactName, language);
    return text + u"\n\n"_s + followUpFacts(summary);
}

QString cleanUpDraft(const QString& reply)
{
    // "\r\n" comes first so that a Windows line end counts as one break, not two.
    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    QStringList lines = reply.trimmed().split(lineBreak);
    // Works from the end only: "Best,", a blank line and "[Your name]" leave "Best,", while a
    // bracketed line further up stays. A reply made up of such lines alone gives an empty text.
    while (!lines.isEmpty() && isLeftOver(lines.last()))
        lines.removeLast();
    return lines.join(u'\n');
}

QCoro::Task<QString> draftFollowUp(MeetingSummary summary, std::optional<QString> contactName,
                                   QString language, OnDemandModelServer& gen, std::stop_token stop)
{
    auto acquiring = gen.acquire();
    ModelServerLease lease = co_await std::move(acquiring);
    std::optional<QString> draft;
    std::exception_ptr error;
    try {
        const QString text = followUpPrompt(summary, contactName, language);
        // No schema is passed, as the draft is plain text. The lease taken above lasts until the
        // coroutine ends, so the server stays in use during the whole request.
        auto asking = call(gen.port(), text, std::nullopt, draftMaxTokens, stop);
        const QString content = co_await std::move(asking);
        draft = cleanUpDraft(content);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    // draft has a value here, because an error would have been rethrown above.
    co_return std::move(*draft);
}

} // namespace quillmere::DealNotesExtractor
