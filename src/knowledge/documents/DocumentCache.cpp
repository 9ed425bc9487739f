/*
 * Writes a document's cached passages and their vectors as JSON bytes and reads such bytes back.
 * Encoding builds the text by hand in one byte array, with helpers appending the strings and
 * vectors between literal keys and brackets. Decoding lets QJsonDocument parse the bytes, then
 * checks the fields through the read helpers. Both directions give a complete result or nothing,
 * and a key renamed on one side must be renamed on the other.
 */
#include "knowledge/documents/DocumentCache.h"

#include "records/JsonConventions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace quillmere {

namespace {

// Works on UTF-8 bytes, not characters. The bytes of a multi-byte character are all 0x80 or above,
// so they match no case and are copied unchanged.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += byte;
            }
        }
    }
    out += '"';
}

// On false the buffer keeps the half-written array, so the caller must drop it. An empty vector
// gives [], and 0.5 with 1 gives [0.5,1].
bool appendVector(QByteArray& out, const Embedding& vec)
{
    out += '[';
    char buffer[32];
    for (size_t i = 0; i < vec.size(); ++i) {
        if (!std::isfinite(vec[i]))
            return false;
        if (i)
            out += ',';
        // to_chars ignores the locale, so the decimal sign is always a point. It writes no
        // terminator, hence the length taken from result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, vec[i]);
        out.append(buffer, result.ptr - buffer);
    }
    out += ']';
    return true;
}

// One element that is not a number rejects the whole vector, while an empty array is a valid empty
// vector.
std::optional<Embedding> readVector(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    Embedding vec;
    vec.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isDouble())
            return std::nullopt;
        vec.push_back(float(element.toDouble()));
    }
    return vec;
}

std::optional<QString> readString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QUuid> readUuid(const QJsonObject& object)
{
    const auto text = readString(object, "documentID");
    if (!text)
        return std::nullopt;
    return Json::parseUuid(*text);
}

} // namespace

std::optional<QByteArray> encodeDocumentCache(const DocumentCache& cache)
{
    QByteArray out;
    qsizetype estimate = 128;
    // Only a guess to spare reallocations; the array still grows if it is too low. A chunk with
    // 500 characters of text, a 20-character source and 384 floats counts 128 + 1000 + 20 + 4608 =
    // 5756 bytes.
    for (const GroundingChunk& chunk : cache.chunks)
        estimate +=
            128 + chunk.text.size() * 2 + chunk.source.size() + qsizetype(chunk.vec.size()) * 12;
    out.reserve(estimate);
    out += "{\"textHash\":";
    appendString(out, cache.textHash);
    // An unset version leaves the key out, which decoding reads back as unset.
    if (cache.chunkVersion)
        out += ",\"chunkVersion\":" + QByteArray::number(*cache.chunkVersion);
    out += ",\"chunks\":[";
    for (qsizetype i = 0; i < cache.chunks.size(); ++i) {
        const GroundingChunk& chunk = cache.chunks[i];
        out += i ? ",{\"documentID\":" : "{\"documentID\":";
        appendString(out, Json::fromUuid(chunk.documentID));
        out += ",\"source\":";
        appendString(out, chunk.source);
        out += ",\"text\":";
        appendString(out, chunk.text);
        out += ",\"vec\":";
        if (!appendVector(out, chunk.vec))
            return std::nullopt;
        out += '}';
    }
    // Written even when there are no entries, because decoding requires both arrays.
    out += "],\"faqEntries\":[";
    for (qsizetype i = 0; i < cache.faqEntries.size(); ++i) {
        const FAQEntry& entry = cache.faqEntries[i];
        out += i ? ",{\"documentID\":" : "{\"documentID\":";
        appendString(out, Json::fromUuid(entry.documentID));
        out += ",\"question\":";
        appendString(out, entry.question);
        out += ",\"answer\":";
        appendString(out, entry.answer);
        out += ",\"source\":";
        appendString(out, entry.source);
        out += ",\"vec\":";
        if (!appendVector(out, entry.vec))
            return std::nullopt;
        out += '}';
    }
    out += "]}";
    return out;
}

std::optional<DocumentCache> decodeDocumentCache(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    DocumentCache cache;
    const auto textHash = readString(object, "textHash");
    if (!textHash)
        return std::nullopt;
    cache.textHash = *textHash;

    const QJsonValue version = object.value(QLatin1String("chunkVersion"));
    // A missing or null version stays unset and does not reject the file.
    if (!version.isUndefined() && !version.isNull()) {
        const double number = version.toDouble(std::nan(""));
        // Only whole numbers up to 1e9 either way pass, so the cast to int cannot overflow: 4 is
        // accepted, while 4.5, 2e9 and the string "4" reject the file.
        if (!version.isDouble() || number != std::floor(number) || std::abs(number) > 1e9)
            return std::nullopt;
        cache.chunkVersion = int(number);
    }

    const QJsonValue chunks = object.value(QLatin1String("chunks"));
    const QJsonValue faqEntries = object.value(QLatin1String("faqEntries"));
    if (!chunks.isArray() || !faqEntries.isArray())
        return std::nullopt;
    for (const QJsonValue& value : chunks.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject chunk = value.toObject();
        const auto id = readUuid(chunk);
        const auto source = readString(chunk, "source");
        const auto text = readString(chunk, "text");
        auto vec = readVector(chunk.value(QLatin1String("vec")));
        if (!id || !source || !text || !vec)
            return std::nullopt;
        // Positional: source comes before text, though encoding writes text first. Both are
        // strings, so a swap would compile unnoticed.
        cache.chunks.append({*id, *source, *text, std::move(*vec)});
    }
    for (const QJsonValue& value : faqEntries.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject entry = value.toObject();
        const auto id = readUuid(entry);
        const auto question = readString(entry, "question");
        const auto answer = readString(entry, "answer");
        const auto source = readString(entry, "source");
        auto vec = readVector(entry.value(QLatin1String("vec")));
        if (!id || !question || !answer || !source || !vec)
            return std::nullopt;
        // The order follows the fields of FAQEntry, where three strings in a row could likewise be
        // swapped unnoticed.
        cache.faqEntries.append({*id, *question, *answer, *source, std::move(*vec)});
    }
    return cache;
}

} // namespace quillmere
