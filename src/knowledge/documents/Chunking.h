#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How a document's text is cut into the labelled passages the knowledge base embeds. Pure
// functions, safe on any thread.
namespace quillmere::Chunking {

// The passage rules below; a cache file made under other rules is rebuilt.
constexpr int version = 4;

// The document's title: its front-matter title, else its first "#" heading, else a short first
// line that is no sentence, else the file name without extension.
QString documentTitle(const QString& text, const QString& source);
// The document's passages, each starting with its "[title › heading] " label.
QStringList sentenceChunks(const QString& text, const QString& title);

// The steps, exposed for their own tests.
QStringList paragraphBlocks(const QString& text);
std::optional<QString> sectionHeading(const QString& block);
std::optional<QStringList> markdownTableRowChunks(const QString& block);
QStringList cells(const QString& line);
QString firstSentence(const QString& block);
QStringList splitSentences(const QString& text);
QStringList splitOverlong(const QString& sentence);
QStringList sentenceChunksWithinBlock(const QString& block, const QString& contextLabel);

} // namespace quillmere::Chunking
