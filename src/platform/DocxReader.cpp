#include "platform/DocxReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace quillmere::DocxReader {

namespace {

// A main part or a text larger than this is a damaged or hostile file rather than a document: a
// few hundred kilobytes of archive can unpack into tens of millions of characters.
constexpr zip_uint64_t maximumPartSize = 16'000'000;
constexpr qsizetype maximumTextLength = 16'000'000;

const QString wordNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString compatibilityNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");

struct ArchiveCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

QByteArray readMainPart(const QString& filePath)
{
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(filePath).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        if (error == ZIP_ER_NOENT || error == ZIP_ER_OPEN || error == ZIP_ER_READ)
            throw ReadError("the file could not be opened");
        throw ReadError("the file is not a Word document");
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.get(), "word/document.xml", 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        throw ReadError("the file is not a Word document");
    if (stat.size > maximumPartSize)
        throw ReadError("the document is too large");
    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen(archive.get(), "word/document.xml", 0));
    if (!entry)
        throw ReadError("the document is damaged");
    QByteArray bytes;
    bytes.resize(qsizetype(stat.size));
    zip_int64_t total = 0;
    while (total < zip_int64_t(stat.size)) {
        const zip_int64_t got = zip_fread(entry.get(), bytes.data() + total, stat.size - total);
        if (got < 0)
            throw ReadError("the document is damaged");
        if (got == 0)
            break;
        total += got;
    }
    if (total != zip_int64_t(stat.size))
        throw ReadError("the document is damaged");
    return bytes;
}

} // namespace

QString plainText(const QString& filePath)
{
    const QByteArray xml = readMainPart(filePath);
    QXmlStreamReader reader(xml);
    QString out;
    int runDepth = 0;     // inside w:r
    int skippedDepth = 0; // inside an element whose text is not shown
    bool inText = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (skippedDepth > 0) {
                ++skippedDepth;
                continue;
            }
            const auto name = reader.name();
            const bool word = reader.namespaceUri() == wordNamespace;
            if (reader.namespaceUri() == compatibilityNamespace && name == u"Fallback") {
                // The fallback repeats the text of the preferred choice.
                skippedDepth = 1;
            } else if (word && (name == u"delText" || name == u"instrText" || name == u"pPr" ||
                                name == u"rPr" || name == u"sectPr")) {
                skippedDepth = 1;
            } else if (word && name == u"r") {
                ++runDepth;
            } else if (word && name == u"t") {
                inText = true;
            } else if (word && runDepth > 0 && name == u"tab") {
                out += QLatin1Char('\t');
            } else if (word && runDepth > 0 && (name == u"br" || name == u"cr")) {
                out += QLatin1Char('\n');
            } else if (word && runDepth > 0 && name == u"noBreakHyphen") {
                out += QChar(0x2011);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (skippedDepth > 0) {
                --skippedDepth;
                continue;
            }
            if (reader.namespaceUri() != wordNamespace)
                continue;
            const auto name = reader.name();
            if (name == u"t")
                inText = false;
            else if (name == u"r")
                runDepth = std::max(0, runDepth - 1);
            else if (name == u"p")
                out += QLatin1Char('\n');
        } else if (token == QXmlStreamReader::Characters) {
            if (inText && skippedDepth == 0) {
                out += reader.text();
                if (out.size() > maximumTextLength)
                    throw ReadError("the document is too large");
            }
        }
    }
    if (reader.hasError())
        throw ReadError("the document is damaged");
    return out;
}

} // namespace quillmere::DocxReader
