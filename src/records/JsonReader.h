#pragma once

#include "records/JsonConventions.h"
#include "records/OtherMembers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmere {

// Reads a JSON document front to back without building a tree, for files read in bulk (every
// meeting file at start-up). It accepts exactly the documents QJsonDocument::fromJson() accepts
// (an object or array at the top, raw control characters in strings, numbers such as "1." and
// ".5", nesting up to 1024) and throws JsonError on anything else, including trailing garbage
// and invalid UTF-8. Values read the same, with one exception: "-0" reads as negative zero,
// where QJsonDocument reads it as the integer 0.
class JsonReader
{
public:
    enum class Type { null, boolean, number, string, array, object };

    explicit JsonReader(QByteArrayView document);

    // The type of the value at the current position.
    Type peek();

    // Objects: beginObject(), then while (nextKey(key)) { read or skip the value }.
    void beginObject();
    bool nextKey(QByteArrayView& key); // false at the closing brace, which it consumes
    // Arrays: beginArray(), then while (nextElement()) { read or skip the element }.
    void beginArray();
    bool nextElement();

    QString readString();
    // The string's UTF-8 bytes, valid until the next call; cheaper than readString() for
    // values that are parsed further (UUIDs).
    QByteArrayView readStringBytes();
    double readNumber();
    bool readBool();
    void readNull();
    void skipValue();
    // Reads the value of a member no record field takes into `others`, under `key`.
    void readOtherMember(QByteArrayView key, OtherMembers& others);

    // Throws unless only white space is left.
    void finish();

    [[noreturn]] void fail(const char* reason) const;

    // Record members, the way every stored record reads them: null means no value, another
    // type than the member's throws JsonError naming `key`.
    bool skipNull();
    std::optional<QString> optionalString(QByteArrayView key);
    // The same as the document writes it, between the quotes, escapes and all: checked, and
    // valid while the document is.
    std::optional<QByteArrayView> optionalRawString(QByteArrayView key);
    // The string optionalString() reads, from what optionalRawString() gave.
    static QString unescape(QByteArrayView raw);
    // The same for a value repeated throughout a document (a speaker's name on every turn):
    // equal values share one string.
    std::optional<QString> optionalSharedString(QByteArrayView key);
    std::optional<double> optionalNumber(QByteArrayView key);
    std::optional<bool> optionalBool(QByteArrayView key);
    std::optional<QUuid> optionalUuid(QByteArrayView key);
    std::optional<QUrl> optionalUrl(QByteArrayView key);
    std::optional<QStringList> optionalStringArray(QByteArrayView key);
    std::optional<QList<double>> optionalNumberArray(QByteArrayView key);

    // Calls member(name) for each member of an object, which must read or skip the value;
    // false when the value is null.
    template <typename F> bool readObject(QByteArrayView key, F member)
    {
        if (skipNull())
            return false;
        if (peek() != Type::object)
            typeMismatch(key, "an object");
        beginObject();
        QByteArrayView name;
        while (nextKey(name))
            member(name);
        return true;
    }

    // A nested record read by `read` (which reads one object), or no value for null.
    template <typename Read> auto optionalRecord(QByteArrayView key, Read read)
    {
        using Record = decltype(read(*this));
        if (skipNull())
            return std::optional<Record>();
        if (peek() != Type::object)
            typeMismatch(key, "an object");
        return std::optional<Record>(read(*this));
    }

    // An array of records, each read by `read`, or no value for null.
    template <typename Read> auto optionalRecordArray(QByteArrayView key, Read read)
    {
        using Record = decltype(read(*this));
        if (skipNull())
            return std::optional<QList<Record>>();
        QList<Record> list;
        readArray(key, [&] {
            if (peek() != Type::object)
                typeMismatch(key, "an array of objects");
            list.append(read(*this));
        });
        return std::optional(std::move(list));
    }

    [[noreturn]] static void typeMismatch(QByteArrayView key, const char* expected);

private:
    template <typename F> void readArray(QByteArrayView key, F element)
    {
        if (peek() != Type::array)
            typeMismatch(key, "an array");
        beginArray();
        while (nextElement())
            element();
    }

    void skipSpace();
    void expect(char c);
    QByteArrayView rawKey();
    void skipString();

    const char* begin_;
    const char* p_;
    const char* end_;
    QByteArray keyBuffer_;
    QByteArray valueBuffer_;
    QList<std::pair<QByteArray, QString>> shared_; // raw bytes, decoded value
    int depth_ = 0;
    bool first_ = true; // no member or element read yet in the innermost container
};

// The value of a member a record cannot do without; throws JsonError naming `key` when absent.
template <typename T> T requiredMember(std::optional<T> value, const char* key)
{
    if (!value)
        throw JsonError(
            QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
    return std::move(*value);
}

} // namespace quillmere
