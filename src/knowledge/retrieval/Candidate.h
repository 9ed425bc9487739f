#pragma once

#include "knowledge/documents/GroundingChunk.h"

namespace quillmere {

// A passage with its score for one question (a cosine similarity or a rerank score); candidate
// lists are best first, and two candidates are the same passage when their passage bodies are.
struct Candidate
{
    double score = 0;
    GroundingChunk chunk;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

} // namespace quillmere
