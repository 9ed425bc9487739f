/*
 * Asks a model whether an answer states the fact its question wanted, and reads the verdict. The
 * prompt asks for three fields, the schema requires them, and doubtsFromReply looks at just one,
 * `same`. That name has to match in all three places, or the verdict is not found.
 */
#include "knowledge/answers/AnswerCheckText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillmere::AnswerCheckText {

QString prompt(const QString& question, const QString& answer)
{
    return QStringLiteral(
               "A user asked a question and got an answer. Decide whether the answer actually "
               "gives the specific thing the question asks for.\n\nQuestion: ") +
           question + QStringLiteral("\nAnswer: ") + answer +
           QStringLiteral(
               "\n\n1. \"asked\": in a few words, the specific fact the question asks for (for "
               "example \"the maximum number of employees on Basic\").\n"
               "2. \"stated\": in a few words, the specific fact the answer states (for example "
               "\"the maximum number of locations on Basic\").\n"
               "3. \"same\": true if the stated fact is the asked fact, or directly settles it "
               "(for example \"custom pricing\" settles \"what does it cost?\", \"only on "
               "Enterprise\" settles \"which plan?\", \"raised from 10 to 25\" settles \"how many "
               "before?\"). false if it is a different, related fact, or the answer says the "
               "material doesn't state it.");
}

QJsonObject schema()
{
    const QJsonObject string{{"type", "string"}};
    // `asked` and `stated` are required although doubtsFromReply ignores them; they have the model
    // put both facts into words beside its verdict.
    return QJsonObject{
        {"type", "object"},
        {"properties", QJsonObject{{"asked", string},
                                   {"stated", string},
                                   {"same", QJsonObject{{"type", "boolean"}}}}},
        {"required", QJsonArray{"asked", "stated", "same"}},
    };
}

bool doubtsFromReply(const QString& reply)
{
    const auto document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject())
        return false;
    const auto same = document.object().value(QStringLiteral("same"));
    // toBool() gives false for a value that is not a boolean, so the type is tested first: without
    // that, {"same": "yes"} or a missing `same` would count as a doubt.
    return same.isBool() && !same.toBool();
}

} // namespace quillmere::AnswerCheckText
