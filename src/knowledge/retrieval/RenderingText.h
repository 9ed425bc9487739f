#pragma once

#include <QString>
#include <QStringList>

namespace quillmere::RenderingText {

// The request for `count` phrasings of the question in the named language.
QString prompt(const QString& question, const QString& languageName, int count);

// The phrasings in a model reply: one per non-empty line, list markers and quotes trimmed, lines
// far longer than the question (explanations, chatter) dropped, at most `count`.
QStringList phrasings(const QString& reply, const QString& question, int count);

} // namespace quillmere::RenderingText
