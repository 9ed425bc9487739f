// POST /embedding: {"content": "search_query: …" or "search_document: …"} → one vector.
#include "Fixture.h"
#include "Grounded.h"
#include "Meaning.h"
#include "StandinServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <vector>

namespace standin {

namespace {

// How alike the grounded mode makes any two texts: a real embedding model's vectors share a
// direction, so that unrelated texts score about this and a short question still scores well
// above it against a long passage that answers it.
constexpr double sharedSimilarity = 0.3;

// Feature hashing of the words, with a sign bit, normalised to length 1: texts that share
// words point the same way. In the grounded mode the first component is the shared direction.
std::vector<double> hashedBagOfWords(const QString& content, int dimension, bool grounded)
{
    QString text = content;
    for (const QLatin1String prefix :
         {QLatin1String("search_query: "), QLatin1String("search_document: ")}) {
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size());
            break;
        }
    }
    std::vector<double> vector(size_t(std::max(dimension, 1)), 0.0);
    const size_t first = grounded && vector.size() > 1 ? 1 : 0;
    for (const QString& word : grounded ? contentWords(text) : words(text)) {
        quint64 hash = 1469598103934665603ull;
        for (const char byte : word.toUtf8()) {
            hash ^= quint8(byte);
            hash *= 1099511628211ull;
        }
        const size_t index = first + size_t(hash % (vector.size() - first));
        vector[index] += (hash >> 63) ? -1.0 : 1.0;
    }
    double norm = 0;
    for (const double value : vector)
        norm += value * value;
    if (first > 0 && norm > 0) {
        // cos = s + (1 - s) * (the cosine of the words alone)
        vector[0] = std::sqrt(norm * sharedSimilarity / (1 - sharedSimilarity));
        norm /= 1 - sharedSimilarity;
    }
    if (norm > 0) {
        norm = std::sqrt(norm);
        for (double& value : vector)
            value /= norm;
    }
    return vector;
}

void setup(httplib::Server& server, const Context& context)
{
    const bool grounded = groundedModel(context.modelPath);
    server.Post("/embedding", [grounded](const httplib::Request& request,
                                         httplib::Response& response) {
        const QJsonObject section = fixtureSection("embedding");
        const QString content = QJsonDocument::fromJson(toBytes(request.body))
                                    .object()
                                    .value(QLatin1String("content"))
                                    .toString();
        QJsonArray vector;
        if (const auto rule = matchingRule(section, content)) {
            if (applyRule(*rule, request, response))
                return;
            vector = rule->value(QLatin1String("vector")).toArray();
        }
        const QJsonValue exact = section.value(QLatin1String("vectors")).toObject().value(content);
        if (vector.isEmpty() && exact.isArray())
            vector = exact.toArray();
        if (vector.isEmpty()) {
            for (const double value : hashedBagOfWords(
                     content, section.value(QLatin1String("dimension")).toInt(768), grounded))
                vector.append(value);
        }
        const bool flat = section.value(QLatin1String("form")).toString() == QLatin1String("flat");
        const QJsonObject row{
            {QStringLiteral("index"), 0},
            {QStringLiteral("embedding"), flat ? QJsonValue(vector) : QJsonArray{vector}}};
        response.set_content(toStd(QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact)),
                             "application/json");
    });
}

const EndpointRegistration registration("embedding", setup);

} // namespace

} // namespace standin
