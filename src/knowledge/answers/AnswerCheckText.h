#pragma once

#include <QJsonObject>
#include <QString>

namespace quillmere::AnswerCheckText {

// The question to the answer model: does this answer state what was asked?
QString prompt(const QString& question, const QString& answer);
// The reply schema: the asked fact, the stated fact and whether they are the same.
QJsonObject schema();
// True when the reply judges that the answer gives a different fact; false for "same" and for
// any reply that is not the expected JSON, so a failed check never marks an answer doubtful.
bool doubtsFromReply(const QString& reply);

} // namespace quillmere::AnswerCheckText
