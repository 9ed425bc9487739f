#pragma once

#include "knowledge/documents/GroundingChunk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// A question and answer with its embedding. It exists only inside cache files, whose list the
// knowledge base always writes empty and never loads.
struct FAQEntry
{
    QUuid documentID;
    QString question;
    QString answer;
    QString source;
    Embedding vec;
    friend bool operator==(const FAQEntry&, const FAQEntry&) = default;
};

// The content of one knowledge-base cache file: "<cacheDir>/<UUID>.json".
struct DocumentCache
{
    QString textHash;
    std::optional<int> chunkVersion;
    QList<GroundingChunk> chunks;
    QList<FAQEntry> faqEntries;
    friend bool operator==(const DocumentCache&, const DocumentCache&) = default;
};

// Compact JSON with every float in its shortest round-trip form; nothing when a vector holds a
// value JSON cannot express (an infinite or NaN float).
std::optional<QByteArray> encodeDocumentCache(const DocumentCache& cache);
// Nothing when the bytes are not a cache file: not JSON, a required key missing or of the wrong
// type, an id that is not an upper- or lower-case UUID.
std::optional<DocumentCache> decodeDocumentCache(const QByteArray& bytes);

} // namespace quillmere
