#pragma once

#include "knowledge/Embedding.h"

#include <QString>
#include <QUuid>

namespace quillmere {

// One embedded passage of a document.
struct GroundingChunk
{
    QUuid documentID;
    QString source; // the document's display name; changed by rename
    QString text;   // the passage with its leading "[title › heading] " label
    Embedding vec;  // the embedding of `text` as a document
    friend bool operator==(const GroundingChunk&, const GroundingChunk&) = default;
};

} // namespace quillmere
