#pragma once

#include "knowledge/QueryResult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

namespace quillmere::AnswerText {

// The final passages grouped by document: numbered blocks, and the name of each document (the
// source of its first passage) in block order. `Scored` is a score and a passage, in that order.
struct Material
{
    QString text;
    QStringList documentNames;
};

template <typename Scored> Material material(const QList<Scored>& passages)
{
    QList<QUuid> order;
    QHash<QUuid, QStringList> lines;
    QStringList names;
    for (const auto& [score, chunk] : passages) {
        if (!lines.contains(chunk.documentID)) {
            order.append(chunk.documentID);
            names.append(chunk.source);
        }
        lines[chunk.documentID].append(QStringLiteral("- ") + chunk.text);
    }
    QStringList blocks;
    for (qsizetype i = 0; i < order.size(); ++i) {
        blocks.append(QStringLiteral("[Document ") + QString::number(i + 1) + QStringLiteral(": ") +
                      names[i] + QStringLiteral("]\n") + lines[order[i]].join(u'\n'));
    }
    return {blocks.join(QStringLiteral("\n\n")), names};
}

struct PromptInput
{
    QString question;
    std::optional<QString> englishRendering;
    QString material;
    // A yes-or-no question put to a model that must then begin with its verdict.
    bool verdictFirstYesNo = false;
    // The sentence that tells the model which language to write in, when there is one.
    std::optional<QString> writeIn;
};

QString prompt(const PromptInput& input);

struct SplitReply
{
    QString answer;
    QStringList usedSources;
};

// The answer text and the documents named on the reply's last "SOURCES:" line.
SplitReply splitSources(const QString& reply, const QStringList& documentNames);
// Nothing but an empty answer, "yes" or "no", punctuation aside.
bool isBareVerdict(const QString& text);
// Whether the reply says the material does not answer the question.
bool declaresNoMatch(const QString& reply, const SplitReply& split, bool yesNoQuestion);
// The confidence tier of a generated answer.
QueryPath tier(double bestCosine, std::optional<double> topRankingScore);

} // namespace quillmere::AnswerText
