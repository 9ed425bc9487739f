#pragma once

#include <QList>
#include <QUuid>

namespace quillmere {

// How many passages an answer gets: the best passage of each of the first `documents` documents,
// then the best others, `total` in all.
struct PassageSelection
{
    qint64 documents = 0;
    qint64 total = 8;
    friend bool operator==(const PassageSelection&, const PassageSelection&) = default;
};

// The positions picked from a ranked list (given by the document of each entry): first the best
// entry of each of the first `firstDocuments` documents, then the rest in rank order, at most
// `total` (a negative total picks nothing), returned in rank order.
QList<qsizetype> diverseThenFillPositions(const QList<QUuid>& documentIDs, qint64 firstDocuments,
                                          qint64 total);

template <typename Candidate, typename DocumentOf>
QList<Candidate> diverseThenFill(const QList<Candidate>& ranked, qint64 firstDocuments,
                                 qint64 total, DocumentOf documentOf)
{
    QList<QUuid> documentIDs;
    documentIDs.reserve(ranked.size());
    for (const Candidate& candidate : ranked)
        documentIDs.append(documentOf(candidate));
    QList<Candidate> picked;
    for (qsizetype position : diverseThenFillPositions(documentIDs, firstDocuments, total))
        picked.append(ranked[position]);
    return picked;
}

} // namespace quillmere
