#pragma once

// The words of a text as the grounded mode compares them: lower case, without function words,
// with word endings folded ("costs", "costing" and "cost" are one word) and with the words and
// phrases that the model file names as meaning the same replaced by the first of them:
//
//   standin: same price, cost, pricing, fee, how much
//
// A real embedding model knows such words from its training; the demo's model file lists the
// ones a prospect's questions and a price list use, so that plain wording finds its passage.

#include <QString>
#include <QStringList>

namespace standin {

// Reads the "standin: same" lines of the model file at `path`; the first call decides, as a
// server loads one model.
void loadMeanings(const std::string& path);

// The content words of a text, each in its folded, shared form.
QStringList contentWords(const QString& text);

// A word without its inflection: plurals, "-ing", "-ed", "-ly" and a final "e" folded away.
QString folded(const QString& word);

} // namespace standin
