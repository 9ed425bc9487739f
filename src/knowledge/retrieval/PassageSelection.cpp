#include "knowledge/retrieval/PassageSelection.h"

#include <QSet>

#include <vector>

namespace quillmere {

QList<qsizetype> diverseThenFillPositions(const QList<QUuid>& documentIDs, qint64 firstDocuments,
                                          qint64 total)
{
    const qsizetype count = documentIDs.size();
    std::vector<bool> picked(size_t(count), false);
    qint64 pickedCount = 0;

    QSet<QUuid> documents;
    for (qsizetype i = 0; i < count && qint64(documents.size()) < firstDocuments; ++i) {
        if (!documents.contains(documentIDs[i])) {
            documents.insert(documentIDs[i]);
            picked[size_t(i)] = true;
            ++pickedCount;
        }
    }
    for (qsizetype i = 0; i < count && pickedCount < total; ++i) {
        if (!picked[size_t(i)]) {
            picked[size_t(i)] = true;
            ++pickedCount;
        }
    }

    QList<qsizetype> positions;
    for (qsizetype i = 0; i < count && qint64(positions.size()) < total; ++i) {
        if (picked[size_t(i)])
            positions.append(i);
    }
    return positions;
}

} // namespace quillmere
