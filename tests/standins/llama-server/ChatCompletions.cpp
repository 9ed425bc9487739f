// POST /v1/chat/completions: the reply to the last user message, plain or held to a JSON schema:
// a fixture rule's, the grounded mode's (see Grounded.h), or the least the schema allows.
#include "Fixture.h"
#include "Grounded.h"
#include "StandinServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

// The smallest instance a schema allows; booleans are true, so an answer check finds no fault.
QJsonValue minimalInstance(const QJsonObject& schema)
{
    // Looked up with contains rather than by value, so a const of null or false still counts as
    // given. Each of the checks from here on returns at once, so const beats enum, enum beats the
    // option lists, and those beat type.
    if (schema.contains(QLatin1String("const")))
        return schema.value(QLatin1String("const"));
    // A schema without an enum gives an empty array here and falls through to the next check.
    const QJsonArray choices = schema.value(QLatin1String("enum")).toArray();
    if (!choices.isEmpty())
        return choices.first();
    // The recursion follows the first option alone; type or properties standing beside the list
    // are not read.
    for (const char* key : {"anyOf", "oneOf", "allOf"}) {
        const QJsonArray options = schema.value(QLatin1String(key)).toArray();
        if (!options.isEmpty())
            return minimalInstance(options.first().toObject());
    }
    // A type may be a list, as for a nullable field: ["string", "null"] is taken as "string".
    QJsonValue typeValue = schema.value(QLatin1String("type"));
    if (typeValue.isArray())
        typeValue = typeValue.toArray().first();
    const QString type = typeValue.toString();
    // A schema that has properties but names no type still counts as an object.
    if (type == QLatin1String("object") || schema.contains(QLatin1String("properties"))) {
        QJsonObject object;
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        const QJsonValue required = schema.value(QLatin1String("required"));
        // With a required list only those keys are filled in; without one, every property is.
        // Properties a and b with required ["a"], a being an integer, give {"a":0}. A required key
        // that properties lacks is built from an empty schema and becomes null.
        const QStringList keys = required.isArray()
                                     ? QVariant(required.toArray().toVariantList()).toStringList()
                                     : properties.keys();
        for (const QString& key : keys)
            object.insert(key, minimalInstance(properties.value(key).toObject()));
        return object;
    }
    if (type == QLatin1String("array")) {
        QJsonArray array;
        // No minItems reads as 0 and gives an empty array; minItems 2 over boolean items gives
        // [true,true].
        for (int i = 0; i < schema.value(QLatin1String("minItems")).toInt(); ++i)
            array.append(minimalInstance(schema.value(QLatin1String("items")).toObject()));
        return array;
    }
    // A minLength of 3 gives "xxx"; without one the string is empty.
    if (type == QLatin1String("string"))
        return QString(schema.value(QLatin1String("minLength")).toInt(), QLatin1Char('x'));
    if (type == QLatin1String("integer") || type == QLatin1String("number"))
        return schema.value(QLatin1String("minimum")).toDouble(0);
    if (type == QLatin1String("boolean"))
        return true;
    // Reached for type "null", an unknown type or an empty schema.
    return QJsonValue::Null;
}

// The least answer for each kind of prompt the app sends.
QString defaultReply(const QString& prompt)
{
    if (prompt.startsWith(QLatin1String("A user asked: \""))) {
        // An answer prompt: the first passage of the first document, citing it.
        const qsizetype document = prompt.indexOf(QLatin1String("[Document 1:"));
        if (document >= 0) {
            // The search starts at the document's header, so a list line earlier in the prompt is
            // not taken for a passage. The line "- Plans cost 5." comes back as "Plans cost 5."
            // with the source line under it.
            for (const QString& line : prompt.mid(document).split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("- ")))
                    return line.mid(2) + QLatin1String("\nSOURCES: 1");
            }
        }
        return QStringLiteral("SOURCES: none");
    }
    if (prompt.startsWith(QLatin1String("Translate this question into "))) {
        // The text after the first blank line is echoed as item 1 of a numbered list; start + 2
        // steps over the two newlines. A prompt with no blank line is echoed whole.
        const qsizetype start = prompt.indexOf(QLatin1String("\n\n"));
        return QLatin1String("1. ") + (start < 0 ? prompt : prompt.mid(start + 2)).trimmed();
    }
    return QStringLiteral("OK");
}

// Installs the handler. Replies are tried in a fixed order: the matching rule, the grounded mode,
// then the schema or the default text.
void setup(httplib::Server& server, const Context& context)
{
    // Decided once, as the model file is read here, and captured by value, so the handler does not
    // depend on context after setup returns. The fixture, in contrast, is read inside the handler.
    const bool grounded = groundedModel(context.modelPath);
    server.Post("/v1/chat/completions", [grounded](const httplib::Request& request,
                                                   httplib::Response& response) {
        const QJsonObject section = fixtureSection("chat");
        // A body that is not valid JSON gives an empty object, hence an empty prompt and no
        // response format; unless a rule matches, the reply is then "OK".
        const QJsonObject body = QJsonDocument::fromJson(toBytes(request.body)).object();
        QString prompt;
        // Each user message overwrites the one before, which leaves the last. Content that is not
        // a string reads as empty text.
        for (const QJsonValue& message : body.value(QLatin1String("messages")).toArray()) {
            if (message.toObject().value(QLatin1String("role")).toString() == QLatin1String("user"))
                prompt = message.toObject().value(QLatin1String("content")).toString();
        }
        QString content;
        // Kept apart from content so that a rule can set an empty reply without a later step
        // replacing it.
        bool chosen = false;
        if (const auto rule = matchingRule(section, prompt)) {
            // True means the rule has already filled in the response, so nothing may be written
            // over it.
            if (applyRule(*rule, request, response))
                return;
            // A rule that only delays has no content; the reply is then made below as if no rule
            // had matched.
            if (rule->contains(QLatin1String("content"))) {
                const QJsonValue value = rule->value(QLatin1String("content"));
                // A rule may give a schema reply as JSON rather than as text.
                content =
                    value.isString()
                        ? value.toString()
                        : QString::fromUtf8(
                              value.isObject()
                                  ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
                chosen = true;
            }
        }
        // Comes before the schema check: a grounded reply goes out as it is, and the request's
        // schema is not consulted.
        if (!chosen && grounded) {
            if (auto reply = groundedReply(prompt)) {
                content = *reply;
                chosen = true;
            }
        }
        if (!chosen) {
            const QJsonObject format = body.value(QLatin1String("response_format")).toObject();
            const QJsonObject schema = format.value(QLatin1String("json_schema"))
                                           .toObject()
                                           .value(QLatin1String("schema"))
                                           .toObject();
            if (format.value(QLatin1String("type")).toString() == QLatin1String("json_schema")) {
                // A schema whose one required key is a boolean "same" becomes the text
                // {"same":true}.
                const QJsonValue instance = minimalInstance(schema);
                content = QString::fromUtf8(
                    instance.isObject()
                        ? QJsonDocument(instance.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(QJsonArray{instance}).toJson(QJsonDocument::Compact));
            } else {
                content = defaultReply(prompt);
            }
        }
        // The content is a JSON string even for a schema reply, so the client parses twice: first
        // this envelope, then the text inside it.
        const QJsonObject reply{
            {QStringLiteral("choices"),
             QJsonArray{
                 QJsonObject{{QStringLiteral("index"), 0},
                             {QStringLiteral("message"),
                              QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                          {QStringLiteral("content"), content}}},
                             {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}};
        response.set_content(toStd(QJsonDocument(reply).toJson(QJsonDocument::Compact)),
                             "application/json");
    });
}

// A namespace-scope object, so setup is handed over when the program's statics are initialised and
// needs no declaration in a header.
const EndpointRegistration registration("chat", setup);

} // namespace

} // namespace standin
