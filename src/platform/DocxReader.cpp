#include "platform/DocxReader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>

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

// The named part of the archive, or nothing when the archive has no such part.
std::optional<QByteArray> readPart(zip_t* archive, const char* name)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0)
        return std::nullopt;
    if (!(stat.valid & ZIP_STAT_SIZE))
        throw ReadError("the document is damaged");
    if (stat.size > maximumPartSize)
        throw ReadError("the document is too large");
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive, name, 0));
    if (!entry)
        throw ReadError("the document is damaged");
    QByteArray bytes;
    bytes.resize(qsizetype(stat.size));
    zip_int64_t total = 0;
    while (std::cmp_less(total, stat.size)) {
        const zip_int64_t got = zip_fread(entry.get(), bytes.data() + total, stat.size - total);
        if (got < 0)
            throw ReadError("the document is damaged");
        if (got == 0)
            break;
        total += got;
    }
    if (!std::cmp_equal(total, stat.size))
        throw ReadError("the document is damaged");
    return bytes;
}

struct Parts
{
    QByteArray document;
    QByteArray numbering; // empty when the document has no lists
};

Parts readParts(const QString& filePath)
{
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(filePath).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        if (error == ZIP_ER_NOENT || error == ZIP_ER_OPEN || error == ZIP_ER_READ)
            throw ReadError("the file could not be opened");
        throw ReadError("the file is not a Word document");
    }
    std::optional<QByteArray> document = readPart(archive.get(), "word/document.xml");
    if (!document)
        throw ReadError("the file is not a Word document");
    return {*document, readPart(archive.get(), "word/numbering.xml").value_or(QByteArray())};
}

// Word keeps nine list levels.
constexpr int listLevels = 9;

// One level of a list's numbering: its first number and how a number is written.
struct ListLevel
{
    int start = 1;
    QString format;
    QString text; // "%1." and the like: "%" and a level's number stand for that level's count
};

struct ListInstance
{
    QString abstractId;
    QHash<int, int> startOverrides;
    QHash<int, ListLevel> levelOverrides;
};

// The lists of word/numbering.xml, and the counts of the items met so far.
class Numbering
{
public:
    explicit Numbering(const QByteArray& xml)
    {
        if (xml.isEmpty())
            return;
        QXmlStreamReader reader(xml);
        QString abstractId, numId;
        int level = -1;
        ListLevel current;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && reader.namespaceUri() == wordNamespace) {
                const auto name = reader.name();
                if (name == u"lvl" && level >= 0) {
                    if (!numId.isEmpty())
                        instances_[numId].levelOverrides.insert(level, current);
                    else if (!abstractId.isEmpty())
                        abstracts_[abstractId].insert(level, current);
                    level = -1;
                } else if (name == u"abstractNum") {
                    abstractId.clear();
                } else if (name == u"num") {
                    numId.clear();
                } else if (name == u"lvlOverride") {
                    level = -1;
                }
                continue;
            }
            if (token != QXmlStreamReader::StartElement || reader.namespaceUri() != wordNamespace)
                continue;
            const auto name = reader.name();
            const QString value = attribute(reader, "val");
            if (name == u"abstractNum") {
                abstractId = attribute(reader, "abstractNumId");
            } else if (name == u"num") {
                numId = attribute(reader, "numId");
            } else if (name == u"abstractNumId" && !numId.isEmpty()) {
                instances_[numId].abstractId = value;
            } else if (name == u"lvl" || name == u"lvlOverride") {
                level = levelOf(attribute(reader, "ilvl"));
                current = ListLevel();
            } else if (level >= 0 && name == u"start") {
                current.start = value.toInt();
            } else if (level >= 0 && name == u"numFmt") {
                current.format = value;
            } else if (level >= 0 && name == u"lvlText") {
                current.text = value;
            } else if (level >= 0 && name == u"startOverride" && !numId.isEmpty()) {
                instances_[numId].startOverrides.insert(level, value.toInt());
            }
        }
        // A damaged numbering part costs the numbers, not the text.
        if (reader.hasError()) {
            abstracts_.clear();
            instances_.clear();
        }
    }

    // The number an item of the list at the given level shows, such as "3.", counted from the
    // items before it; empty unless the level counts in plain decimal numbers of its own.
    QString nextNumber(const QString& numId, const QString& levelText)
    {
        // An item that names no level is on the first.
        const int level = levelText.isEmpty() ? 0 : levelOf(levelText);
        const auto instance = instances_.constFind(numId);
        if (level < 0 || instance == instances_.cend())
            return {};
        ListLevel format = abstracts_.value(instance->abstractId).value(level);
        format = instance->levelOverrides.value(level, format);
        const int start = instance->startOverrides.value(level, format.start);
        // Lists that restart their numbers count on their own; the others continue the counts
        // of every list drawn from the same definition, as Word shows them.
        const QString key = instance->startOverrides.isEmpty() && instance->levelOverrides.isEmpty()
                                ? QStringLiteral("abstract ") + instance->abstractId
                                : numId;
        std::array<std::optional<int>, listLevels>& counts = counts_[key];
        counts[level] = counts[level] ? *counts[level] + 1 : start;
        for (int deeper = level + 1; deeper < listLevels; ++deeper)
            counts[deeper].reset();
        const QString placeholder = QLatin1Char('%') + QString::number(level + 1);
        if (format.format != u"decimal" || format.text.count(QLatin1Char('%')) != 1 ||
            !format.text.contains(placeholder))
            return {};
        return QString(format.text).replace(placeholder, QString::number(*counts[level]));
    }

private:
    static QString attribute(const QXmlStreamReader& reader, const char* name)
    {
        return reader.attributes().value(wordNamespace, QLatin1String(name)).toString();
    }

    static int levelOf(const QString& text)
    {
        bool ok = false;
        const int level = text.toInt(&ok);
        return ok && level >= 0 && level < listLevels ? level : -1;
    }

    QHash<QString, QHash<int, ListLevel>> abstracts_;
    QHash<QString, ListInstance> instances_;
    QHash<QString, std::array<std::optional<int>, listLevels>> counts_;
};

} // namespace

QString plainText(const QString& filePath)
{
    const Parts parts = readParts(filePath);
    Numbering numbering(parts.numbering);
    QXmlStreamReader reader(parts.document);
    QString out;
    int runDepth = 0;     // inside w:r
    int skippedDepth = 0; // inside an element whose text is not shown
    bool inText = false;
    // A table row reads as one line, its cells set apart by tabs; what would break the line
    // inside a cell (another paragraph, a break, a tab, a table within) becomes a space, written
    // only when more of the cell's text follows.
    int tableDepth = 0;
    bool cellHasText = false;
    bool spacePending = false;
    bool firstCell = true;
    // The list item a paragraph is, from its properties.
    int propertiesDepth = 0; // inside w:pPr
    QString numId, level;
    auto append = [&](const QString& text) {
        if (tableDepth > 0 && spacePending && cellHasText)
            out += QLatin1Char(' ');
        spacePending = false;
        out += text;
        if (tableDepth > 0)
            cellHasText = true;
        if (out.size() > maximumTextLength)
            throw ReadError("the document is too large");
    };
    auto lineBreak = [&] {
        if (tableDepth > 0)
            spacePending = true;
        else
            append(QStringLiteral("\n"));
    };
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
            } else if (word && propertiesDepth > 0) {
                ++propertiesDepth;
                // A change record holds the numbering the paragraph had before.
                if (name == u"pPrChange" || name == u"rPr" || name == u"sectPr")
                    skippedDepth = 1;
                else if (name == u"numId")
                    numId =
                        reader.attributes().value(wordNamespace, QLatin1String("val")).toString();
                else if (name == u"ilvl")
                    level =
                        reader.attributes().value(wordNamespace, QLatin1String("val")).toString();
                if (skippedDepth > 0)
                    --propertiesDepth;
            } else if (word && name == u"pPr") {
                propertiesDepth = 1;
                numId.clear();
                level.clear();
            } else if (word && (name == u"delText" || name == u"instrText" || name == u"rPr" ||
                                name == u"sectPr")) {
                skippedDepth = 1;
            } else if (word && name == u"tbl") {
                ++tableDepth;
            } else if (word && name == u"tr" && tableDepth == 1) {
                firstCell = true;
            } else if (word && name == u"tc") {
                if (tableDepth == 1) {
                    if (!firstCell)
                        out += QLatin1Char('\t');
                    firstCell = false;
                    cellHasText = false;
                }
                spacePending = true;
            } else if (word && name == u"r") {
                ++runDepth;
            } else if (word && name == u"t") {
                inText = true;
            } else if (word && runDepth > 0 && name == u"tab") {
                if (tableDepth > 0)
                    spacePending = true;
                else
                    append(QStringLiteral("\t"));
            } else if (word && runDepth > 0 && (name == u"br" || name == u"cr")) {
                lineBreak();
            } else if (word && runDepth > 0 && name == u"noBreakHyphen") {
                append(QString(QChar(0x2011)));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (skippedDepth > 0) {
                --skippedDepth;
                continue;
            }
            if (reader.namespaceUri() != wordNamespace)
                continue;
            const auto name = reader.name();
            if (propertiesDepth > 0) {
                // The number goes first, before the paragraph's text.
                if (--propertiesDepth == 0 && !numId.isEmpty()) {
                    const QString number = numbering.nextNumber(numId, level);
                    if (!number.isEmpty())
                        append(number + QLatin1Char(' '));
                }
                continue;
            }
            if (name == u"t")
                inText = false;
            else if (name == u"r")
                runDepth = std::max(0, runDepth - 1);
            else if (name == u"p")
                lineBreak();
            else if (name == u"tbl")
                tableDepth = std::max(0, tableDepth - 1);
            else if (name == u"tr" && tableDepth == 1)
                out += QLatin1Char('\n');
            else if (name == u"tr" || name == u"tc")
                spacePending = true;
        } else if (token == QXmlStreamReader::Characters) {
            if (inText && skippedDepth == 0)
                append(reader.text().toString());
        }
    }
    if (reader.hasError())
        throw ReadError("the document is damaged");
    return out;
}

} // namespace quillmere::DocxReader
