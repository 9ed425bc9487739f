/*
 * Appends compact JSON straight to one byte buffer, with a single flag deciding whether the next
 * item needs a comma. Callers open a container, give a key before each object member's value, and
 * close what they opened. Each open object also carries the members that no record field took;
 * these are merged in by name as keys are written, and the rest follow at the closing brace.
 * Strings pass through the escaping helpers, while keys and carried values are copied as they are.
 */
#include "records/JsonWriter.h"

#include "records/JsonConventions.h"

#include <QLocale>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

void appendUnicodeEscape(QByteArray& out, char16_t unit)
{
    static const char hex[] = "0123456789abcdef";
    const char escape[] = {
        '\\',           'u', hex[unit >> 12], hex[(unit >> 8) & 0xf], hex[(unit >> 4) & 0xf],
        hex[unit & 0xf]};
    out.append(escape, 6);
}

// An ASCII character as QJsonDocument writes it in a string.
void appendAscii(QByteArray& out, char16_t u)
{
    switch (u) {
    case u'"':
        out.append("\\\"", 2);
        break;
    case u'\\':
        out.append("\\\\", 2);
        break;
    case u'\b':
        out.append("\\b", 2);
        break;
    case u'\f':
        out.append("\\f", 2);
        break;
    case u'\n':
        out.append("\\n", 2);
        break;
    case u'\r':
        out.append("\\r", 2);
        break;
    case u'\t':
        out.append("\\t", 2);
        break;
    default:
        // The named escapes were handled above, so this covers the remaining control characters.
        // DEL (0x7f) and the slash are written unchanged.
        if (u < 0x20)
            appendUnicodeEscape(out, u);
        else
            out.append(char(u));
    }
}

// Escapes as QJsonDocument does: quote, backslash and control characters; everything else as
// UTF-8, except a lone surrogate, which can only be written as an escape.
void appendEscaped(QByteArray& out, const QString& text)
{
    out.append('"');
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    // Most text needs no escape: convert it in one go.
    const bool plain = std::none_of(units, units + size, [](char16_t u) {
        return u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u);
    });
    if (plain) {
        // Straight into the output, without a temporary array per string.
        const qsizetype start = out.size();
        QStringEncoder utf8(QStringEncoder::Utf8);
        // requiredSpace() is an upper bound, so the buffer is grown to that and then cut back to
        // where the encoder stopped.
        out.resize(start + utf8.requiredSpace(size));
        char* end = utf8.appendToBuffer(out.data() + start, QStringView(text));
        out.resize(end - out.constData());
        out.append('"');
        return;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            appendAscii(out, u);
        } else if (u < 0x800) {
            // Two bytes, for example 0xe9 as 0xc3 0xa9.
            out.append(char(0xc0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && i + 1 < size &&
                   QChar::isLowSurrogate(units[i + 1])) {
            // The increment consumes the low half too. U+1F600 comes out as f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, units[++i]);
            const char bytes[] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)),
                                  char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f))};
            out.append(bytes, 4);
        } else if (QChar::isSurrogate(u)) {
            // Only unpaired halves get this far. The test must stay ahead of the three-byte
            // branch, which would turn them into invalid UTF-8.
            appendUnicodeEscape(out, u);
        } else {
            const char bytes[] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)),
                                  char(0x80 | (u & 0x3f))};
            out.append(bytes, 3);
        }
    }
    out.append('"');
}

// The same for text already in UTF-8 (valid, as the reader checked it), taken byte for byte:
// decoding it first would drop a leading byte-order mark and so change a stored name.
void appendEscaped(QByteArray& out, QByteArrayView utf8)
{
    out.append('"');
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x80)
            appendAscii(out, char16_t(c));
        else
            out.append(c);
    }
    out.append('"');
}

} // namespace

void JsonWriter::separate()
{
    // The flag is set after a complete value and cleared after an opening bracket or a key. A
    // closed container counts as a value, so no stack of flags is needed.
    if (needComma_)
        out_.append(',');
}

void JsonWriter::beginObject()
{
    // Even a plain object gets an entry in open_, which endObject() relies on when it removes the
    // last one.
    beginObject(OtherMembers());
}

void JsonWriter::beginObject(const OtherMembers& others)
{
    separate();
    out_.append('{');
    needComma_ = false;
    open_.append(Open{others.members(), 0});
}

void JsonWriter::endObject()
{
    // Null means no upper bound: all carried members still unwritten go out, which has to happen
    // before the entry is removed.
    writeOthersBefore(nullptr);
    open_.removeLast();
    out_.append('}');
    needComma_ = true;
}

void JsonWriter::writeOthersBefore(const QByteArrayView* name)
{
    if (open_.isEmpty())
        return;
    Open& object = open_.last();
    // A merge by byte order. With others b and d and keys a and c, key a writes nothing extra, key
    // c writes b first, and endObject() writes d. The result is sorted only if the others and the
    // key() calls both ascend.
    while (object.next < object.others.size() &&
           (!name || QByteArrayView(object.others[object.next].name) < *name)) {
        const OtherMembers::Member& member = object.others[object.next++];
        separate();
        appendEscaped(out_, QByteArrayView(member.name));
        out_.append(':');
        // Appended without checks, so it must already be one compact JSON value, the form
        // readOtherMember() stores.
        out_.append(member.value);
        needComma_ = true;
    }
}

void JsonWriter::beginArray()
{
    // Arrays add nothing to open_; its last entry stays the innermost object.
    separate();
    out_.append('[');
    needComma_ = false;
}

void JsonWriter::endArray()
{
    out_.append(']');
    needComma_ = true;
}

void JsonWriter::key(QLatin1StringView name)
{
    const QByteArrayView bytes(name.data(), name.size());
    // Must come before separate(), since writing a carried member changes whether a comma is due.
    writeOthersBefore(&bytes);
    separate();
    out_.append('"');
    // Not escaped, so names must be ASCII without quotes, backslashes or control characters.
    out_.append(name.data(), name.size());
    out_.append("\":", 2);
    needComma_ = false;
}

void JsonWriter::value(const QString& text)
{
    separate();
    appendEscaped(out_, text);
    needComma_ = true;
}

void JsonWriter::value(double number)
{
    // Tested before separate(), so a refused number adds no stray comma.
    if (!std::isfinite(number))
        throw JsonError(QStringLiteral("Unable to encode a non-finite number."));
    separate();
    // The shortest form that reads back as the same double, as QJsonDocument writes it.
    out_.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
    needComma_ = true;
}

void JsonWriter::value(bool flag)
{
    separate();
    out_.append(flag ? "true" : "false");
    needComma_ = true;
}

void JsonWriter::value(const QUuid& id)
{
    separate();
    static const char hex[] = "0123456789ABCDEF";
    // Shifting the integer fields puts their high byte first on any machine; data4 is already in
    // byte order.
    const uchar raw[16] = {
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
        id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7]};
    // 32 digits, 4 hyphens and 2 quotes.
    char text[38];
    char* q = text;
    *q++ = '"';
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *q++ = '-';
        const uchar byte = raw[i];
        *q++ = hex[byte >> 4];
        *q++ = hex[byte & 0xf];
    }
    *q++ = '"';
    out_.append(text, q - text);
    needComma_ = true;
}

void JsonWriter::value(const QUrl& url)
{
    // The text overload adds the comma, quotes and escapes.
    value(Json::fromUrl(url));
}

void JsonWriter::value(const QStringList& texts)
{
    // An empty list becomes [], and the commas between elements come from the value() calls.
    beginArray();
    for (const QString& text : texts)
        value(text);
    endArray();
}

void JsonWriter::value(const QList<double>& numbers)
{
    beginArray();
    for (double number : numbers)
        value(number);
    endArray();
}

} // namespace quillmere
