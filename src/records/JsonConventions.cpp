/*
 * Holds the shared rules for turning dates, UUIDs, URLs, enumeration cases and typed members into
 * Qt JSON values and back. The require functions treat a missing or null member as an error, while
 * the optional ones return no value for it; both refuse a value of the wrong type. Failures found
 * here go through one helper that throws JsonError, so callers need no result checks. Whole
 * documents are checked for non-finite numbers before they are written, and for the expected outer
 * type after they are parsed.
 */
#include "records/JsonConventions.h"

#include <QJsonDocument>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillmere::Json {

namespace {

// Being noreturn, it lets callers go on after a failed check as if the check had passed, with no
// return of their own.
[[noreturn]] void fail(const QString& reason)
{
    throw JsonError(reason);
}

// Both texts go in through one arg call, so a key that itself contains "%1" is not substituted
// again.
QString typeMismatch(const QString& key, const char* expected)
{
    return QStringLiteral("Expected %1 for key \"%2\".").arg(QLatin1String(expected), key);
}

// Walks nested arrays and objects before encoding, because Qt writes infinity and NaN as null and
// the number would be lost without an error.
void requireFinite(const QJsonValue& value)
{
    if (value.isDouble()) {
        if (!std::isfinite(value.toDouble()))
            fail(QStringLiteral("Unable to encode a non-finite number."));
    } else if (value.isArray()) {
        for (const auto& element : value.toArray())
            requireFinite(element);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            requireFinite(it.value());
    }
}

// A missing key comes back from value() as undefined, and is reported just like an explicit null.
QJsonValue present(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        fail(QStringLiteral("No value associated with key \"%1\".").arg(key));
    return value;
}

bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// A table rather than comparisons: random hex digits defeat branch prediction, and UUIDs are
// parsed by the hundred thousand when meetings load.
constexpr std::array<signed char, 256> hexTable = [] {
    // Indexed by byte value: '7' gives 7, 'b' and 'B' give 11, and a byte that is no hex digit
    // gives -1. parseUuid depends on that negative sign.
    std::array<signed char, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();

int hexDigit(char c)
{
    // Plain char may be signed, so without the cast a byte above 127 could become a negative
    // index.
    return hexTable[static_cast<unsigned char>(c)];
}

} // namespace

double fromDateTime(const QDateTime& date)
{
    return date.toMSecsSinceEpoch() / 1000.0 - referenceDateOffset;
}

QDateTime toDateTime(double secondsSinceReference)
{
    // Rounds to the nearest millisecond: a fraction of .2346 seconds becomes 235 ms. Truncating
    // could land one millisecond low, as the division in fromDateTime is not exact in binary.
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((secondsSinceReference + referenceDateOffset) * 1000.0)), Qt::UTC);
}

double now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

QString fromUuid(const QUuid& id)
{
    // Qt gives lower-case digits, hence the conversion; parseUuid accepts either case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QByteArrayView text)
{
    // 32 digits and 4 hyphens. The test comes first because the fixed positions below are read
    // without further bounds checks; it also refuses the 38-character form with braces.
    if (text.size() != 36)
        return std::nullopt;
    // Where each byte's two digits start, stepping over the hyphens: byte 3 starts at 6, and byte
    // 4 at 9 because 8 is a hyphen.
    static constexpr int pairStarts[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                           19, 21, 24, 26, 28, 30, 32, 34};
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    char bytes[16];
    int invalid = 0;
    for (int n = 0; n < 16; ++n) {
        const int high = hexDigit(text[pairStarts[n]]);
        const int low = hexDigit(text[pairStarts[n] + 1]);
        // Valid digits are 0 to 15, so only a -1 can set the sign bit, and once set it stays. One
        // test after the loop then covers all 32 digits without a branch for each. For the pair
        // "F3" the byte is 15 * 16 + 3 = 243.
        invalid |= high | low;
        bytes[n] = char(high * 16 + low);
    }
    if (invalid < 0)
        return std::nullopt;
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

std::optional<QUuid> parseUuid(const QString& text)
{
    // Anything beyond Latin-1 cannot be a hex digit or hyphen, and fails the check as '?'.
    if (text.size() != 36)
        return std::nullopt;
    return parseUuid(QByteArrayView(text.toLatin1()));
}

QString fromFileUrl(const QString& localPath)
{
    return QUrl::fromLocalFile(localPath).toString(QUrl::FullyEncoded);
}

QString fromUrl(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> parseUrl(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    // A text without a scheme, such as "calls/a.wav", can be a valid URL to Qt but is relative,
    // and is refused here.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

double fromFloat(float value)
{
    char buffer[64];
    // Produces the shortest decimal that reads back as the same float, then parses it as a double:
    // 0.1f becomes 0.1, where a plain conversion would give 0.10000000149. to_chars writes no
    // terminator, so one byte is held back for it.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

QByteArray encode(const QJsonObject& object)
{
    requireFinite(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray encode(const QJsonArray& array)
{
    requireFinite(array);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("The data isn't valid JSON: %1.").arg(error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("Expected a JSON object."));
    return document.object();
}

QJsonArray parseArray(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("The data isn't valid JSON: %1.").arg(error.errorString()));
    if (!document.isArray())
        fail(QStringLiteral("Expected a JSON array."));
    return document.array();
}

QJsonObject encodeCase(const QString& name)
{
    return QJsonObject{{name, QJsonObject()}};
}

QJsonObject encodeCase(const QString& name, const QJsonValue& payload)
{
    // With the name "failed" and the payload "x" this gives {"failed": {"_0": "x"}}, a body that
    // decodeCase hands back whole.
    return QJsonObject{{name, QJsonObject{{QStringLiteral("_0"), payload}}}};
}

DecodedCase decodeCase(const QJsonValue& value, const QStringList& cases)
{
    if (!value.isObject())
        fail(QStringLiteral("Expected an enumeration case object."));
    const QJsonObject object = value.toObject();
    std::optional<DecodedCase> found;
    int count = 0;
    // Goes through all the names instead of stopping at the first match, so that a second case is
    // counted and refused below. Members outside the list are ignored.
    for (const QString& name : cases) {
        if (!object.contains(name))
            continue;
        ++count;
        found = DecodedCase{name, {}};
        const QJsonValue body = object.value(name);
        if (!body.isObject())
            fail(typeMismatch(name, "an object"));
        found->body = body.toObject();
    }
    if (count != 1)
        fail(QStringLiteral("Invalid number of keys found, expected one."));
    return *found;
}

QString requireString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isString())
        fail(typeMismatch(key, "a string"));
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        fail(typeMismatch(key, "a string"));
    return value.toString();
}

double requireNumber(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isDouble())
        fail(typeMismatch(key, "a number"));
    return value.toDouble();
}

qint64 requireInteger(const QJsonObject& object, const QString& key)
{
    const double number = requireNumber(object, key);
    // Accepts 2.0 but not 2.5. The limit is 2 to the power of 53, beyond which a double can no
    // longer hold every integer.
    if (number != std::trunc(number) || std::abs(number) > 9007199254740992.0)
        fail(typeMismatch(key, "an integer"));
    return qint64(number);
}

bool requireBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isBool())
        fail(typeMismatch(key, "a Boolean"));
    return value.toBool();
}

QJsonArray requireArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isArray())
        fail(typeMismatch(key, "an array"));
    return value.toArray();
}

QJsonObject requireObject(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isObject())
        fail(typeMismatch(key, "an object"));
    return value.toObject();
}

QUuid requireUuid(const QJsonObject& object, const QString& key)
{
    const auto id = parseUuid(requireString(object, key));
    if (!id)
        fail(QStringLiteral("Attempted to decode UUID from invalid UUID string (key \"%1\").")
                 .arg(key));
    return *id;
}

std::optional<QUuid> optionalUuid(const QJsonObject& object, const QString& key)
{
    const auto text = optionalString(object, key);
    if (!text)
        return std::nullopt;
    // Only an absent or null member gives no value; text that is present but no UUID throws.
    const auto id = parseUuid(*text);
    if (!id)
        fail(QStringLiteral("Attempted to decode UUID from invalid UUID string (key \"%1\").")
                 .arg(key));
    return id;
}

QStringList requireStringArray(const QJsonObject& object, const QString& key)
{
    QStringList list;
    // One element that is no string, null included, fails the whole list; the key serves to name
    // it in the error.
    for (const QJsonValue& element : requireArray(object, key))
        list.append(stringElement(element, key));
    return list;
}

QString stringElement(const QJsonValue& value, const QString& context)
{
    if (!value.isString())
        fail(typeMismatch(context, "an array of strings"));
    return value.toString();
}

QJsonObject objectElement(const QJsonValue& value, const QString& context)
{
    if (!value.isObject())
        fail(typeMismatch(context, "an array of objects"));
    return value.toObject();
}

void insertOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    // No value means no key rather than a null. An empty string is a value and is inserted.
    if (value)
        object.insert(key, *value);
}

void insertOptional(QJsonObject& object, const QString& key, const std::optional<QUuid>& value)
{
    if (value)
        object.insert(key, fromUuid(*value));
}

QJsonArray fromStringList(const QStringList& list)
{
    // An empty list becomes an empty array, which requireStringArray accepts, whereas a missing
    // one would throw.
    QJsonArray array;
    for (const QString& item : list)
        array.append(item);
    return array;
}

} // namespace quillmere::Json
