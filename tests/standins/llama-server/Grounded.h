#pragma once

// The grounded mode of the chat endpoint, chosen by a "standin: grounded" line in the model
// file: replies drawn only from what the prompt gives, without a model and the same for the same
// prompt. An answer is the passage sentences that best match the question, with the sources
// line; a meeting summary, its action items and facts, deal notes and a follow-up email are
// made of the transcript's own sentences; an answer check compares the question's words with
// the answer's. Embeddings and rerank scores stay lexical, but count only content words in their
// shared form (see Meaning.h), so that a question shares as much with its passage as its meaning
// does.

#include <QString>
#include <QStringList>

#include <optional>

namespace standin {

// Whether the model file at `path` selects the grounded mode; its meanings are loaded then.
bool groundedModel(const std::string& path);

// The reply to a prompt the grounded mode knows; nothing for any other prompt.
std::optional<QString> groundedReply(const QString& prompt);

} // namespace standin
