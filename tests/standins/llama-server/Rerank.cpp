// POST /v1/rerank: {"query": q, "documents": [...]} → one relevance score per document.
#include "Fixture.h"
#include "Grounded.h"
#include "Meaning.h"
#include "StandinServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace standin {

namespace {

// The share of the query's words that the document holds.
double overlap(const QString& query, const QString& document, bool grounded)
{
    // Query and document must be split the same way, or folded words on one side would miss
    // unfolded ones on the other.
    const auto words = [grounded](const QString& text) {
        return grounded ? contentWords(text) : standin::words(text);
    };
    const QStringList queryWords = words(query);
    // Repeated words count once. In grounded mode, with "how much" listed under "price", the query
    // "how much is support" becomes "pric" and "support"; the document "Price list" holds one of
    // the two and scores 0.5.
    const QSet<QString> querySet(queryWords.begin(), queryWords.end());
    // In grounded mode a query of stop words alone ends up here; the return avoids a division by
    // zero.
    if (querySet.isEmpty())
        return 0;
    const QStringList documentWords = words(document);
    const QSet<QString> documentSet(documentWords.begin(), documentWords.end());
    // intersect changes its set in place, hence the copy: the divisor needs the full query set.
    return double(QSet<QString>(querySet).intersect(documentSet).size()) / double(querySet.size());
}

void setup(httplib::Server& server, const Context& context)
{
    // Called during setup so that the meanings are loaded before the server listens.
    const bool grounded = groundedModel(context.modelPath);
    server.Post("/v1/rerank", [grounded](const httplib::Request& request,
                                         httplib::Response& response) {
        const QJsonObject section = fixtureSection("rerank");
        const QJsonObject body = QJsonDocument::fromJson(toBytes(request.body)).object();
        const QString query = body.value(QLatin1String("query")).toString();
        if (const auto rule = matchingRule(section, query)) {
            if (applyRule(*rule, request, response))
                return;
        }
        const QJsonArray scores = section.value(QLatin1String("scores")).toArray();
        QJsonArray results;
        const QJsonArray documents = body.value(QLatin1String("documents")).toArray();
        for (qsizetype i = 0; i < documents.size(); ++i) {
            const QString document = documents[i].toString();
            double score = overlap(query, document, grounded);
            // The first entry whose texts both occur, case included, replaces the computed share;
            // an entry without "query" fits every query.
            for (const QJsonValue& value : scores) {
                const QJsonObject entry = value.toObject();
                if (query.contains(entry.value(QLatin1String("query")).toString()) &&
                    document.contains(entry.value(QLatin1String("document")).toString())) {
                    score = entry.value(QLatin1String("score")).toDouble();
                    break;
                }
            }
            // Results keep the order of the request, not of the scores; "index" leads back to the
            // document.
            results.append(QJsonObject{{QStringLiteral("index"), int(i)},
                                       {QStringLiteral("relevance_score"), score}});
        }
        response.set_content(toStd(QJsonDocument(QJsonObject{{QStringLiteral("results"), results}})
                                       .toJson(QJsonDocument::Compact)),
                             "application/json");
    });
}

const EndpointRegistration registration("rerank", setup);

} // namespace

} // namespace standin
