/*
 * Walks a UTF-8 document with a single cursor, p_, and hands out values as it passes them,
 * building no tree. peek() classifies the next value by its first byte, the begin and next calls
 * step through containers, and the read calls consume one value each. The optional readers add the
 * record rules on top: they take null as no value, check the type and name the key when they
 * throw. The depth counter and the first-item flag are shared by all nesting levels, so each value
 * must be read or skipped in full before the next key or element is asked for. Views returned for
 * keys and strings point into the document, or into a reused buffer when the text held escapes.
 */
#include "records/JsonReader.h"
#include "platform/PlainText.h"

#include "records/JsonConventions.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>

namespace quillmere {

namespace {

// QJsonDocument's limit; deeper documents are refused rather than risk the stack.
constexpr int maximumDepth = 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Unlike QString::fromUtf8(), keeps a byte-order mark at the start: between escapes it is text
// like any other, as QJsonDocument reads it, and a member name must keep it.
QString decodeRun(const char* begin, const char* end)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(begin, end));
}

} // namespace

JsonReader::JsonReader(QByteArrayView document)
    : begin_(document.data()), p_(document.data()), end_(document.data() + document.size())
{
    // Checking the whole document once lets later code cut and decode runs of bytes without
    // meeting a malformed sequence.
    if (!document.isValidUtf8())
        fail("The data isn't valid UTF-8.");
    // Only p_ moves past the mark; begin_ stays, so the offsets in error messages still count
    // these three bytes.
    if (end_ - p_ >= 3 && QByteArrayView(p_, 3) == QByteArrayView("\xEF\xBB\xBF"))
        p_ += 3;
    skipSpace();
    if (p_ >= end_ || (*p_ != '{' && *p_ != '['))
        fail("expected an object or an array");
}

void JsonReader::fail(const char* reason) const
{
    // The offset is wherever the cursor stands at the throw. expect() fails before advancing and
    // so names the offending byte, while a bad number is reported at its first character.
    throw JsonError(QStringLiteral("The data isn't valid JSON: %1 (at byte %2).")
                        .arg(QLatin1String(reason))
                        .arg(p_ - begin_));
}

void JsonReader::skipSpace()
{
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
        ++p_;
}

void JsonReader::expect(char c)
{
    skipSpace();
    if (p_ >= end_ || *p_ != c)
        fail("unexpected character");
    ++p_;
}

JsonReader::Type JsonReader::peek()
{
    skipSpace();
    if (p_ >= end_)
        fail("unexpected end of data");
    // One byte decides and nothing but white space is consumed, so "tru" counts as a Boolean here
    // and is refused only by readBool().
    switch (*p_) {
    case '{':
        return Type::object;
    case '[':
        return Type::array;
    case '"':
        return Type::string;
    case 't':
    case 'f':
        return Type::boolean;
    case 'n':
        return Type::null;
    default:
        // QJsonDocument takes ".5" for a number too.
        if (*p_ == '-' || *p_ == '.' || isDigit(*p_))
            return Type::number;
        fail("unexpected character");
    }
}

void JsonReader::beginObject()
{
    expect('{');
    // The limit is inclusive: 1024 open containers pass and the 1025th throws. It also bounds the
    // recursion in skipValue().
    if (++depth_ > maximumDepth)
        fail("too deeply nested");
    first_ = true;
}

bool JsonReader::nextKey(QByteArrayView& key)
{
    skipSpace();
    // The brace is tested before the comma, so the empty object needs no special case. In {"a":1,}
    // the comma is consumed and rawKey() then fails on the brace, because it wants a quote.
    if (p_ < end_ && *p_ == '}') {
        ++p_;
        --depth_;
        // One flag serves all levels because a closed container is itself an item of the one
        // around it. After the inner bracket of [[],1] the outer array therefore demands a comma
        // before 1.
        first_ = false;
        return false;
    }
    if (!first_)
        expect(',');
    first_ = false;
    // For an escaped name the view is into keyBuffer_, which the next escaped name overwrites,
    // even one inside this member's value. A caller that needs the name after reading nested
    // objects must copy it.
    key = rawKey();
    expect(':');
    return true;
}

void JsonReader::beginArray()
{
    expect('[');
    if (++depth_ > maximumDepth)
        fail("too deeply nested");
    first_ = true;
}

bool JsonReader::nextElement()
{
    skipSpace();
    if (p_ < end_ && *p_ == ']') {
        ++p_;
        --depth_;
        first_ = false;
        return false;
    }
    // After a comma this returns true without looking further, so the closing bracket in [1,] is
    // refused by whatever call reads the supposed element.
    if (!first_)
        expect(',');
    first_ = false;
    return true;
}

QByteArrayView JsonReader::rawKey()
{
    skipSpace();
    const char* start = p_ + 1;
    const char* quote = p_;
    skipString();
    // skipString() leaves p_ just past the closing quote, hence the extra 1. For "ab" at offset 0,
    // start is 1 and p_ is 4, which gives length 2.
    const QByteArrayView raw(start, p_ - 1 - start);
    if (!raw.contains('\\'))
        return raw;
    // A name written with escapes means the same as the plain name.
    const char* after = p_;
    p_ = quote;
    keyBuffer_ = readString().toUtf8();
    p_ = after;
    return keyBuffer_;
}

void JsonReader::skipString()
{
    expect('"');
    while (true) {
        if (p_ >= end_)
            fail("unterminated string");
        const char c = *p_++;
        if (c == '"')
            return;
        // Control characters are taken as they are, as QJsonDocument takes them.
        if (c == '\\') {
            if (p_ >= end_)
                fail("unterminated string");
            // Taking the escaped character here keeps an escaped quote from ending the string.
            const char e = *p_++;
            if (e == 'u') {
                for (int i = 0; i < 4; ++i, ++p_) {
                    if (p_ >= end_ || PlainText::hexDigitValue(*p_) < 0)
                        fail("invalid escape");
                }
            } else if (static_cast<unsigned char>(e) >= 0x80) {
                // Any other ASCII character stands for itself after a backslash.
                fail("invalid escape");
            }
        }
    }
}

QString JsonReader::readString()
{
    skipSpace();
    const char* start = p_ + 1;
    skipString();
    return unescape(QByteArrayView(start, p_ - 1 - start));
}

QString JsonReader::unescape(QByteArrayView raw)
{
    const char* start = raw.data();
    const char* stop = start + raw.size();
    // Most strings hold no escape: one conversion of the whole run. A leading byte-order mark
    // goes here, as QJsonDocument drops it; member names never come this way.
    if (!raw.contains('\\'))
        return QString::fromUtf8(raw);

    QString text;
    // The byte count is an upper bound: no UTF-8 sequence yields more UTF-16 units than it has
    // bytes, and escapes shrink.
    text.reserve(stop - start);
    const char* run = start;
    for (const char* q = start; q < stop;) {
        // Scanning byte by byte is enough, since in UTF-8 a backslash byte cannot occur inside a
        // multi-byte character.
        if (*q != '\\') {
            ++q;
            continue;
        }
        // Flushes the plain text gathered since the last escape. For ab\ncd this appends ab, the
        // switch adds the line feed, and the call after the loop appends cd.
        text.append(decodeRun(run, q));
        const char e = q[1];
        q += 2;
        switch (e) {
        case 'b':
            text.append(u'\b');
            break;
        case 'f':
            text.append(u'\f');
            break;
        case 'n':
            text.append(u'\n');
            break;
        case 'r':
            text.append(u'\r');
            break;
        case 't':
            text.append(u'\t');
            break;
        case 'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i)
                unit = char16_t(unit * 16 + PlainText::hexDigitValue(q[i]));
            q += 4;
            text.append(QChar(unit));
            break;
        }
        default: // '"', '\\', '/' and any other ASCII character: itself
            text.append(QLatin1Char(e));
        }
        run = q;
    }
    text.append(decodeRun(run, stop));
    return text;
}

// Uses a buffer apart from keyBuffer_, so the key passed to a reader such as optionalUuid() is
// still intact for its error message.
QByteArrayView JsonReader::readStringBytes()
{
    skipSpace();
    const char* quote = p_;
    skipString();
    const QByteArrayView raw(quote + 1, p_ - 1 - (quote + 1));
    if (!raw.contains('\\'))
        return raw;
    const char* after = p_;
    p_ = quote;
    valueBuffer_ = readString().toUtf8();
    p_ = after;
    return valueBuffer_;
}

double JsonReader::readNumber()
{
    skipSpace();
    // The characters QJsonDocument takes for a number: an optional minus, one zero or any
    // digits, an optional point with any digits, an optional exponent with any digits.
    const char* start = p_;
    const char* q = p_;
    bool strict = true; // the JSON grammar's form, as every writer produces
    if (q < end_ && *q == '-')
        ++q;
    const char* integer = q;
    // A leading zero ends the integer part. In [01] the value read is 0, and the 1 left behind
    // fails when nextElement() expects a comma.
    if (q < end_ && *q == '0') {
        ++q;
    } else {
        while (q < end_ && isDigit(*q))
            ++q;
    }
    strict = q > integer;
    if (q < end_ && *q == '.') {
        const char* fraction = ++q;
        while (q < end_ && isDigit(*q))
            ++q;
        strict = strict && q > fraction;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end_ && (*q == '+' || *q == '-'))
            ++q;
        const char* exponent = q;
        while (q < end_ && isDigit(*q))
            ++q;
        strict = strict && q > exponent;
    }
    double value = 0;
    if (strict) {
        // A finite non-zero result is the correctly rounded value, as QJsonDocument reads it.
        const auto result = std::from_chars(start, q, value);
        // Zero is excluded as well as errors, so "0.0" and an out-of-range "1e999" both reach the
        // second conversion, where the latter is refused as not finite.
        strict = result.ec == std::errc() && result.ptr == q && std::isfinite(value) && value != 0;
    }
    if (!strict) {
        // The lax forms, zero, overflow and underflow: QJsonDocument's own conversion decides.
        bool ok = false;
        value = QByteArray::fromRawData(start, q - start).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            fail("invalid number");
    }
    p_ = q;
    return value;
}

bool JsonReader::readBool()
{
    skipSpace();
    // What follows the literal isn't examined here; in "truex" the x is refused by the next
    // separator or end check.
    if (end_ - p_ >= 4 && QByteArrayView(p_, 4) == QByteArrayView("true")) {
        p_ += 4;
        return true;
    }
    if (end_ - p_ >= 5 && QByteArrayView(p_, 5) == QByteArrayView("false")) {
        p_ += 5;
        return false;
    }
    fail("invalid literal");
}

void JsonReader::readNull()
{
    skipSpace();
    if (end_ - p_ >= 4 && QByteArrayView(p_, 4) == QByteArrayView("null")) {
        p_ += 4;
        return;
    }
    fail("invalid literal");
}

// Skipping checks as much as reading does: numbers are converted and escapes verified, so a
// malformed value throws even where no field wants it.
void JsonReader::skipValue()
{
    switch (peek()) {
    case Type::null:
        readNull();
        break;
    case Type::boolean:
        readBool();
        break;
    case Type::number:
        readNumber();
        break;
    case Type::string:
        skipString();
        break;
    case Type::array:
        beginArray();
        while (nextElement())
            skipValue();
        break;
    case Type::object: {
        beginObject();
        QByteArrayView key;
        while (nextKey(key))
            skipValue();
        break;
    }
    }
}

void JsonReader::readOtherMember(QByteArrayView key, OtherMembers& others)
{
    // The key may live in a buffer the value's own keys reuse.
    const QByteArray name = key.toByteArray();
    // Called for its side effect of passing white space, so that start lies on the value's first
    // byte.
    peek();
    const char* start = p_;
    skipValue();
    // Kept as written, only without the white space between tokens, so that the value takes
    // the compact form of every other value in the file.
    QByteArray value;
    value.reserve(p_ - start);
    bool inString = false;
    for (const char* q = start; q < p_; ++q) {
        const char c = *q;
        if (inString) {
            value.append(c);
            // Copies the backslash and the next byte as a pair, so an escaped quote doesn't switch
            // inString off and let spaces inside the text be dropped. The value has just passed
            // skipValue(), so a byte does follow.
            if (c == '\\')
                value.append(*++q);
            else if (c == '"')
                inString = false;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            value.append(c);
            inString = c == '"';
        }
    }
    others.insert(name, std::move(value));
}

bool JsonReader::skipNull()
{
    // Anything but null is left unread, so the caller can peek() at it again for the type check.
    if (peek() != Type::null)
        return false;
    readNull();
    return true;
}

void JsonReader::typeMismatch(QByteArrayView key, const char* expected)
{
    throw JsonError(QStringLiteral("Expected %1 for key \"%2\".")
                        .arg(QLatin1String(expected), QString::fromUtf8(key)));
}

std::optional<QString> JsonReader::optionalString(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    if (peek() != Type::string)
        typeMismatch(key, "a string");
    return readString();
}

// An empty string gives an empty view, which is distinct from the missing value returned for null.
std::optional<QByteArrayView> JsonReader::optionalRawString(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    if (peek() != Type::string)
        typeMismatch(key, "a string");
    // peek() has already passed the white space and seen the quote, so p_ + 1 is the first byte of
    // the text.
    const char* start = p_ + 1;
    skipString();
    return QByteArrayView(start, p_ - 1 - start);
}

std::optional<QString> JsonReader::optionalSharedString(QByteArrayView key)
{
    // A few distinct values are expected; past that, strings are no longer shared.
    constexpr qsizetype maximumShared = 32;
    if (skipNull())
        return std::nullopt;
    if (peek() != Type::string)
        typeMismatch(key, "a string");
    const char* quote = p_;
    skipString();
    const QByteArrayView raw(quote + 1, p_ - 1 - (quote + 1));
    // An escaped spelling bypasses the list, because entries are matched on raw bytes and
    // unescaped ones are decoded differently.
    if (raw.contains('\\')) {
        p_ = quote;
        return readString();
    }
    // Comparing raw bytes first means a repeated value is neither decoded nor allocated again. The
    // size limit keeps this linear search short.
    for (const auto& [bytes, text] : shared_) {
        if (bytes == raw)
            return text;
    }
    QString text = QString::fromUtf8(raw);
    if (shared_.size() < maximumShared)
        shared_.append({raw.toByteArray(), text});
    return text;
}

std::optional<double> JsonReader::optionalNumber(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    if (peek() != Type::number)
        typeMismatch(key, "a number");
    return readNumber();
}

std::optional<bool> JsonReader::optionalBool(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    if (peek() != Type::boolean)
        typeMismatch(key, "a Boolean");
    return readBool();
}

std::optional<QUuid> JsonReader::optionalUuid(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    if (peek() != Type::string)
        typeMismatch(key, "a string");
    const auto id = Json::parseUuid(readStringBytes());
    if (!id)
        throw JsonError(QStringLiteral("Attempted to decode UUID from invalid UUID string "
                                       "(key \"%1\").")
                            .arg(QString::fromUtf8(key)));
    return id;
}

std::optional<QUrl> JsonReader::optionalUrl(QByteArrayView key)
{
    // Null and type errors are handled by optionalString(); only the URL check is added here.
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const auto url = Json::parseUrl(*text);
    if (!url)
        throw JsonError(
            QStringLiteral("Invalid URL string (key \"%1\").").arg(QString::fromUtf8(key)));
    return url;
}

std::optional<QStringList> JsonReader::optionalStringArray(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    QStringList list;
    readArray(key, [&] {
        // A null element is a mismatch, unlike a null member: ["a",null] throws, naming the
        // array's key.
        if (peek() != Type::string)
            typeMismatch(key, "an array of strings");
        list.append(readString());
    });
    return list;
}

std::optional<QList<double>> JsonReader::optionalNumberArray(QByteArrayView key)
{
    if (skipNull())
        return std::nullopt;
    QList<double> list;
    readArray(key, [&] {
        if (peek() != Type::number)
            typeMismatch(key, "an array of numbers");
        list.append(readNumber());
    });
    return list;
}

// Call it once the top-level container is closed. Reading stops at the last bracket, so this is
// what refuses a document such as {} x.
void JsonReader::finish()
{
    skipSpace();
    if (p_ != end_)
        fail("garbage at the end of the document");
}

} // namespace quillmere
