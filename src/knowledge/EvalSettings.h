#pragma once

#include "knowledge/retrieval/PassageSelection.h"

#include <QByteArray>

#include <optional>

namespace quillmere {

// Evaluation settings from the "QUILLMERE_EVAL_*" environment variables. Each is read once, on
// first use, and kept for the life of the process; an unreadable value counts as unset. The
// parsers take the raw value (nullopt when the variable is unset) and are pure.
namespace EvalSettings {

// A whole C-locale floating-point number, whatever the user's locale; nothing else around it.
std::optional<double> parseNumber(const std::optional<QByteArray>& value);
// Two integers separated by commas (empty and unreadable pieces dropped), else (0, 8).
PassageSelection parseSelection(const std::optional<QByteArray>& value);
// Off only for exactly "0".
bool parseSwitch(const std::optional<QByteArray>& value);

std::optional<double> rerankFloor();
std::optional<double> rerankRelativeFloor();
double ownLanguageSure();
PassageSelection selection();
bool multipartEnabled();
bool answerCheckEnabled();

} // namespace EvalSettings
} // namespace quillmere
