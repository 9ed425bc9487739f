#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// How a question was answered; the text values are what the screens and logs show.
enum class QueryPath { tier1Instant, tier2Generated, noMatch };

QString queryPathText(QueryPath path);
std::optional<QueryPath> queryPathFromText(const QString& text);

// The answer to one knowledge-base question.
struct QueryResult
{
    QueryPath path = QueryPath::noMatch;
    QString answer;
    std::optional<QString> source;
    // One entry per passage behind the result, in ranking order; the scores are rerank scores
    // when a ranking exists, else cosine similarities.
    QStringList candidateSources;
    QList<double> candidateScores;
    QStringList usedSources;
    // Set by the holder after the answer check; a query always returns false.
    bool mayNotAnswer = false;
    bool checkPending = false;
    QString checkQuestion;
    QStringList searchRenderings;
    std::optional<double> ownLanguageTopScore;

    friend bool operator==(const QueryResult&, const QueryResult&) = default;
};

} // namespace quillmere
