#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// Finds the questions in one live-transcribed utterance of the other side of a call. Pure text
// functions: no state besides the word sets, no requests, never fails. Safe on any thread.
namespace LiveQuestions {

// One question found: the text for the live answer card and the text to search with, which
// carries the statements heard before the question as context.
struct Question
{
    QString shown;
    QString query;
    friend bool operator==(const Question&, const Question&) = default;
};

// The word "and" in the call languages.
const QSet<QString>& joiners();
// Connectives and ordinals that may stand before a question's first word.
const QSet<QString>& leadIns();
// Interrogatives and the verbs that open a yes-or-no question.
const QSet<QString>& starters();

// Every question of the utterance in order of appearance; empty when it holds none.
QList<Question> split(const QString& utterance);

// Rebuilds a question the transcriber cut in two: `previous` stopped on "and" (plus at most three
// words) and `next` is a short fragment. Nothing when the two do not form one question.
std::optional<Question> joinContinuation(const QString& previous, const QString& next);

bool looksLikeQuestion(const QString& text);

// Cuts a question sentence at a joiner that opens a second question; at least one part.
QStringList questionParts(const QString& sentence);

} // namespace LiveQuestions

} // namespace quillmere
