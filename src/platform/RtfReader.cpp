#include "platform/RtfReader.h"
#include "platform/PlainText.h"

#include <unicode/ucnv.h>

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace quillmere::RtfReader {

namespace {

// Destinations whose content is never part of the document's running text.
const QSet<QByteArray>& hiddenDestinations()
{
    static const QSet<QByteArray> names{"fonttbl",
                                        "colortbl",
                                        "stylesheet",
                                        "info",
                                        "pict",
                                        "listtable",
                                        "listoverridetable",
                                        "revtbl",
                                        "rsidtbl",
                                        "generator",
                                        "xmlnstbl",
                                        "themedata",
                                        "colorschememapping",
                                        "datastore",
                                        "latentstyles",
                                        "fldinst",
                                        "header",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footer",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "footnote",
                                        "objdata",
                                        "nonshppict",
                                        "pntxta",
                                        "pntxtb",
                                        "xe",
                                        "tc",
                                        "template",
                                        "docvar",
                                        "filetbl",
                                        "mmathPr",
                                        "pgdsctbl",
                                        "protusertbl"};
    return names;
}

// A word missing from the map yields a null string, which controlSequence() takes as nothing to
// show, so formatting words such as \b vanish without a case of their own.
QString special(const QByteArray& word)
{
    static const QHash<QByteArray, QString> map{
        {"par", QStringLiteral("\n")},           {"line", QStringLiteral("\n")},
        {"sect", QStringLiteral("\n")},          {"page", QStringLiteral("\n")},
        {"row", QStringLiteral("\n")},           {"tab", QStringLiteral("\t")},
        {"cell", QStringLiteral("\t")},          {"emdash", QStringLiteral("\u2014")},
        {"endash", QStringLiteral("\u2013")},    {"bullet", QStringLiteral("\u2022")},
        {"lquote", QStringLiteral("\u2018")},    {"rquote", QStringLiteral("\u2019")},
        {"ldblquote", QStringLiteral("\u201C")}, {"rdblquote", QStringLiteral("\u201D")},
        {"emspace", QStringLiteral("\u2003")},   {"enspace", QStringLiteral("\u2002")},
        {"qmspace", QStringLiteral("\u2005")},   {"zwj", QStringLiteral("\u200D")},
        {"zwnj", QStringLiteral("\u200C")}};
    return map.value(word);
}

struct ConverterDeleter
{
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// Tries the names in order until ICU knows one: 850 is tried as "ibm-850", "windows-850", then
// "cp850". An unknown page falls back to windows-1252; if even that fails to open, the result is
// null and decode() uses Latin-1.
Converter openCodePage(int codePage)
{
    QByteArrayList names;
    if (codePage == 10000)
        names << "macintosh";
    else if (codePage == 437 || codePage == 850)
        names << "ibm-" + QByteArray::number(codePage);
    names << "windows-" + QByteArray::number(codePage) << "cp" + QByteArray::number(codePage);
    for (const QByteArray& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name.constData(), &status);
        if (U_SUCCESS(status) && c)
            return Converter(c);
    }
    UErrorCode status = U_ZERO_ERROR;
    return Converter(ucnv_open("windows-1252", &status));
}

QString decode(UConverter* converter, const QByteArray& bytes)
{
    if (!converter)
        return QString::fromLatin1(bytes);
    // Room for two UTF-16 units per byte and a few spare. The returned length is used below, so
    // the result needs no terminating zero.
    std::vector<UChar> buffer(bytes.size() * 2 + 8);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t length = ucnv_toUChars(converter, buffer.data(), int32_t(buffer.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return QString::fromLatin1(bytes);
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class Reader
{
public:
    explicit Reader(const QByteArray& rtf) : data_(rtf) {}

    QString run()
    {
        int codePage = 1252;
        converter_ = openCodePage(codePage);
        const qsizetype n = data_.size();
        while (i_ < n) {
            const char c = data_[i_];
            if (c == '{') {
                ++i_;
                flush();
                skipCount_ = 0;
                groups_.push_back(groups_.back());
            } else if (c == '}') {
                ++i_;
                flush();
                skipCount_ = 0;
                // The bottom group is never popped, so a surplus closing brace is ignored and
                // groups_.back() stays valid.
                if (groups_.size() > 1)
                    groups_.pop_back();
            } else if (c == '\\') {
                ++i_;
                // Line breaks and zero bytes in the source are only layout; breaks in the text
                // come from control words or an escaped line end.
                controlSequence(codePage);
            } else if (c == '\r' || c == '\n' || c == '\0') {
                ++i_;
            } else {
                ++i_;
                character(static_cast<unsigned char>(c));
            }
        }
        flush();
        return out_;
    }

private:
    struct Group
    {
        int unicodeSkip = 1;
        bool hidden = false;
    };

    // Takes one byte of text, written plainly or as a hex escape. Skipping is counted before
    // hiddenness is looked at, so fallback characters are used up in hidden groups too.
    void character(unsigned char byte)
    {
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        if (groups_.back().hidden)
            return;
        if (byte < 0x80) {
            flush();
            out_ += QLatin1Char(char(byte));
        } else {
            // Held back so that a character made of two high bytes, such as \'c4\'e3 in code page
            // 936, reaches the converter whole.
            pending_ += char(byte);
        }
    }

    void text(const QString& s)
    {
        if (groups_.back().hidden)
            return;
        flush();
        out_ += s;
    }

    void flush()
    {
        if (pending_.isEmpty())
            return;
        out_ += decode(converter_.get(), pending_);
        pending_.clear();
    }

    // Entered with i_ just past the backslash; leaves it after the whole sequence, including its
    // parameter and delimiter.
    void controlSequence(int& codePage)
    {
        const qsizetype n = data_.size();
        if (i_ >= n)
            return;
        const char c = data_[i_];
        if (!isLetter(c)) {
            ++i_;
            switch (c) {
            case '\'': {
                if (i_ + 1 < n) {
                    const int high = PlainText::hexDigitValue(data_[i_]),
                              low = PlainText::hexDigitValue(data_[i_ + 1]);
                    // Both digits are consumed even when one is invalid, and then nothing is
                    // shown. For \'e9 the byte is 14 * 16 + 9 = 233.
                    i_ += 2;
                    if (high >= 0 && low >= 0)
                        character(static_cast<unsigned char>(high * 16 + low));
                }
                break;
            }
            case '\\':
            case '{':
            case '}':
                character(static_cast<unsigned char>(c));
                break;
            case '~':
                symbol(QStringLiteral("\u00A0"));
                break;
            case '_':
                symbol(QStringLiteral("\u2011"));
                break;
            case '*':
                // Hides the rest of the group whatever destination follows, including ones the
                // list above does not name.
                groups_.back().hidden = true;
                break;
            case '\n':
            case '\r':
                symbol(QStringLiteral("\n"));
                break;
            default:
                break; // \- (optional hyphen), \| and other formula symbols show nothing
            }
            return;
        }
        const qsizetype start = i_;
        while (i_ < n && isLetter(data_[i_]) && i_ - start < 32)
            ++i_;
        const QByteArray word = data_.mid(start, i_ - start);
        bool hasParameter = false;
        long long parameter = 0;
        bool negative = false;
        // A minus belongs to the word only when a digit follows; otherwise it stays in the input
        // as text.
        if (i_ < n && data_[i_] == '-' && i_ + 1 < n && data_[i_ + 1] >= '0' &&
            data_[i_ + 1] <= '9') {
            negative = true;
            ++i_;
        }
        int digits = 0;
        while (i_ < n && data_[i_] >= '0' && data_[i_] <= '9') {
            // Ten digits fit easily in a long long; further ones are consumed but not counted, so
            // a long run cannot overflow.
            if (digits < 10)
                parameter = parameter * 10 + (data_[i_] - '0');
            ++digits;
            hasParameter = true;
            ++i_;
        }
        if (negative)
            parameter = -parameter;
        // One space only ends the control word; a second one is text.
        if (i_ < n && data_[i_] == ' ')
            ++i_;

        if (word == "bin") {
            // Raw binary data follows; it is never text.
            if (hasParameter && parameter > 0)
                i_ = std::min<qsizetype>(n, i_ + qsizetype(parameter));
            return;
        }
        if (hiddenDestinations().contains(word)) {
            groups_.back().hidden = true;
            return;
        }
        if (word == "uc") {
            groups_.back().unicodeSkip = hasParameter ? int(std::clamp(parameter, 0LL, 16LL)) : 1;
            return;
        }
        if (word == "u" && hasParameter) {
            long long code = parameter < 0 ? parameter + 65536 : parameter;
            if (skipCount_ > 0) {
                --skipCount_;
                return;
            }
            if (code >= 0 && code <= 0xFFFF && !groups_.back().hidden) {
                flush();
                out_ += QChar(char16_t(code));
            }
            skipCount_ = groups_.back().unicodeSkip;
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            setCodePage(codePage, int(parameter));
            return;
        }
        if (word == "mac" || word == "pc" || word == "pca" || word == "ansi") {
            setCodePage(codePage, word == "mac"   ? 10000
                                  : word == "pc"  ? 437
                                  : word == "pca" ? 850
                                                  : 1252);
            return;
        }
        const QString s = special(word);
        if (!s.isEmpty())
            symbol(s);
    }

    // A control word or symbol that stands for text counts as one character for \uc skipping.
    void symbol(const QString& s)
    {
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        text(s);
    }

    void setCodePage(int& codePage, int value)
    {
        if (value == codePage)
            return;
        // The pending bytes belong to the old code page and must be decoded before its converter
        // is replaced.
        flush();
        codePage = value;
        converter_ = openCodePage(codePage);
    }

    // Only a reference: the caller's bytes must outlive the Reader.
    const QByteArray& data_;
    qsizetype i_ = 0;
    std::vector<Group> groups_{Group{}};
    int skipCount_ = 0;
    QString out_;
    QByteArray pending_;
    Converter converter_;
};

} // namespace

QString plainText(const QByteArray& rtf)
{
    qsizetype start = 0;
    while (start < rtf.size() && QByteArrayView(" \t\r\n").contains(rtf[start]))
        ++start;
    // Leading blanks are tolerated, but the version after the signature is not checked, and an
    // unclosed group later on does not throw.
    if (!rtf.mid(start, 5).startsWith("{\\rtf"))
        throw ReadError("the file is not an RTF document");
    return Reader(rtf).run();
}

} // namespace quillmere::RtfReader
