#pragma once

#include <QString>

#include <optional>

namespace quillmere {

// Where a question comes from: typed by the user, or heard from the other party during a call.
// A live question meets a stricter rerank gate and, when there is no reranker, a fixed cosine
// floor above the usual one in place of `minConfidence`.
enum class QuestionSource { asked, live };

// One question for the knowledge base.
struct QueryRequest
{
    QString question;
    // The lowest cosine similarity that still counts as a match; the knowledge base's low
    // confidence when absent. Not used for a live question without a reranker.
    std::optional<double> minConfidence = std::nullopt;
    QuestionSource source = QuestionSource::asked;
    // Language codes: the one the answer is written in, and the question's own.
    QString answerLanguage = QStringLiteral("en");
    QString questionLanguage = QStringLiteral("en");
};

} // namespace quillmere
