#pragma once

#include "knowledge/documents/GroundingChunk.h"

#include <utility>

namespace quillmere {

// A passage with its score for one question (a cosine similarity or a rerank score); candidate
// lists are best first, and two candidates are the same passage when their passage bodies are.
using Candidate = std::pair<double, GroundingChunk>;

} // namespace quillmere
