#pragma once

#include <vector>

namespace quillmere {

// An embedding vector as the model servers return it, in 32-bit floats.
using Embedding = std::vector<float>;

} // namespace quillmere
