#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quillmere {

// Reads a JSON document front to back without building a tree, for files read in bulk (every
// meeting file at start-up). It accepts exactly the documents QJsonDocument accepts and throws
// JsonError on anything else, including trailing garbage and invalid UTF-8.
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

    // Throws unless only white space is left.
    void finish();

    [[noreturn]] void fail(const char* reason) const;

private:
    void skipSpace();
    void expect(char c);
    QByteArrayView rawKey();
    void skipString();

    const char* begin_;
    const char* p_;
    const char* end_;
    QByteArray keyBuffer_;
    QByteArray valueBuffer_;
    int depth_ = 0;
    bool first_ = true; // no member or element read yet in the innermost container
};

} // namespace quillmere
