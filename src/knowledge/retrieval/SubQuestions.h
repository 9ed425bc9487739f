#pragma once

#include <QStringList>

namespace quillmere {

// The parts of a question that asks several things at once ("What is the price and how many
// seats are included?"), each searchable on its own and carrying the question's lead-in; empty
// when the question does not split into at least two real questions.
QStringList subQuestions(const QString& question);

} // namespace quillmere
