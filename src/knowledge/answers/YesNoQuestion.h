#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace quillmere::YesNoQuestion {

// Question words of languages whose yes-or-no questions put the verb first: a question that ends
// in "?" and holds none of them is a yes-or-no question.
const QHash<QString, QSet<QString>>& verbFirstQuestionWords();

// English: a clause that opens with an auxiliary ("Is it free", "The plan, does it ..."); no
// question mark needed.
bool isYesNoQuestion(const QString& text);
// Any call language: English as above, the verb-first languages by their word lists, any other
// code false.
bool isYesNoQuestion(const QString& text, const QString& language);

} // namespace quillmere::YesNoQuestion
