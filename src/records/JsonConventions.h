#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <stdexcept>

namespace quillmere {

// A JSON document that does not have the shape a record needs; what() names the reason.
class JsonError : public std::runtime_error
{
public:
    explicit JsonError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The persistence conventions shared by every stored file: dates as seconds since
// 2001-01-01T00:00:00Z, upper-case UUIDs, absolute URL strings, enumeration cases as
// {"case": {"_0": payload}}, absent optionals left out, and no non-finite numbers.
namespace Json {

// Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
inline constexpr double referenceDateOffset = 978307200.0;

double fromDateTime(const QDateTime& date);
QDateTime toDateTime(double secondsSinceReference);
double now();

// Upper case with hyphens, no braces.
QString fromUuid(const QUuid& id);
// Exactly 36 characters, hyphens at 8, 13, 18 and 23, hex digits of either case.
std::optional<QUuid> parseUuid(const QString& text);
std::optional<QUuid> parseUuid(QByteArrayView utf8);

// "file:///..." with reserved characters percent-encoded.
QString fromFileUrl(const QString& localPath);
QString fromUrl(const QUrl& url);
// An absolute, valid URL or nothing.
std::optional<QUrl> parseUrl(const QString& text);

// The value a float is written as: the double closest to its shortest round-trip decimal form,
// so the encoder writes e.g. 0.1 rather than 0.10000000149011612.
double fromFloat(float value);

// Compact bytes of a document; throws JsonError if any number is NaN or infinite.
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);
// Parses an object or array document; throws JsonError with the parser's reason.
QJsonObject parseObject(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);

// An enumeration case: {"name": {}} or {"name": {"_0": payload}}.
QJsonObject encodeCase(const QString& name);
QJsonObject encodeCase(const QString& name, const QJsonValue& payload);
struct DecodedCase
{
    QString name;
    QJsonObject body;
};
// Only members named in `cases` count; anything but exactly one throws
// "Invalid number of keys found, expected one.".
DecodedCase decodeCase(const QJsonValue& value, const QStringList& cases);

// Typed readers: required members throw JsonError when absent, null or of the wrong type;
// optional members read null and absent as no value but throw on a wrong type.
QString requireString(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
double requireNumber(const QJsonObject& object, const QString& key);
qint64 requireInteger(const QJsonObject& object, const QString& key);
bool requireBool(const QJsonObject& object, const QString& key);
QJsonArray requireArray(const QJsonObject& object, const QString& key);
QJsonObject requireObject(const QJsonObject& object, const QString& key);
QUuid requireUuid(const QJsonObject& object, const QString& key);
std::optional<QUuid> optionalUuid(const QJsonObject& object, const QString& key);
QStringList requireStringArray(const QJsonObject& object, const QString& key);

// Element readers for arrays.
QString stringElement(const QJsonValue& value, const QString& context);
QJsonObject objectElement(const QJsonValue& value, const QString& context);

// Writers that leave an absent optional out.
void insertOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value);
void insertOptional(QJsonObject& object, const QString& key, const std::optional<QUuid>& value);
QJsonArray fromStringList(const QStringList& list);

} // namespace Json
} // namespace quillmere
