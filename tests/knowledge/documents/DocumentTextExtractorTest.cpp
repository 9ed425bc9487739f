#include "knowledge/documents/DocumentTextExtractor.h"

#include "support/SharedPagePdf.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <span>

#include <sys/stat.h>

using namespace quillmere;
using namespace quillmere::DocumentTextExtractor;

namespace {

QString tempFile(const QString& name)
{
    const QString dir = test::testRoot() + QStringLiteral("/docs");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// A file of the given size that takes no disk space.
QString sparseFile(const QString& name, qint64 size)
{
    const QString path = tempFile(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(file.resize(size));
    return path;
}

// A FIFO (no one ever writes to it) or a link, both named like documents.
QString pipe(const QString& name)
{
    const QString path = tempFile(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

QString link(const QString& name, const QString& target)
{
    const QString path = tempFile(name);
    EXPECT_TRUE(QFile::link(target, path));
    return path;
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = tempFile(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// A PDF whose pages hold the given lines as real text.
QString writeTextPdf(const QString& name, const QList<QStringList>& pages)
{
    const QString path = tempFile(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        int y = 80;
        for (const QString& line : pages[p]) {
            painter.drawText(72, y, line);
            y += 24;
        }
    }
    painter.end();
    return path;
}

// A page of paragraphs set justified in columns under a full-width title, as a typesetter sets
// them: each column's lines run its full width with the space shared out between their words,
// but for a paragraph's last; a little space between paragraphs; each column set lower than the
// one before it by stagger points, as columns drift apart where their paragraphs fall
// differently.
QString writeJustifiedColumnsPdf(const QString& name, const QStringList& paragraphs, int columns,
                                 double stagger)
{
    const QString path = tempFile(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
    painter.drawText(QPointF(48, 60), QStringLiteral("Quillmere for sales teams"));
    const QFont body(QStringLiteral("DejaVu Sans"), 9);
    painter.setFont(body);
    const QFontMetricsF metrics(body);
    const double gutter = 9, width = (595 - 96 - (columns - 1) * gutter) / columns;
    const double space = metrics.horizontalAdvance(QLatin1Char(' '));
    struct SetLine
    {
        QStringList words;
        bool last;
    };
    QList<SetLine> lines;
    for (const QString& paragraph : paragraphs) {
        QStringList words;
        double used = 0;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const double advance = metrics.horizontalAdvance(word);
            if (!words.isEmpty() && used + space + advance > width) {
                lines.append({words, false});
                words.clear();
                used = 0;
            }
            used += (words.isEmpty() ? 0 : space) + advance;
            words << word;
        }
        lines.append({words, true});
    }
    const qsizetype perColumn = (lines.size() + columns - 1) / columns;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype column = i / perColumn;
        double y = 90 + double(column) * stagger;
        for (qsizetype k = column * perColumn; k < i; ++k)
            y += 12 + (lines[k].last ? 6 : 0);
        double natural = 0;
        for (const QString& word : std::as_const(lines[i].words))
            natural += metrics.horizontalAdvance(word);
        const qsizetype gaps = lines[i].words.size() - 1;
        const double gap = lines[i].last || gaps == 0 ? space : (width - natural) / double(gaps);
        double x = 48 + double(column) * (width + gutter);
        for (const QString& word : std::as_const(lines[i].words)) {
            painter.drawText(QPointF(x, y), word);
            x += metrics.horizontalAdvance(word) + gap;
        }
    }
    painter.end();
    return path;
}

// A PDF whose only page is a picture of large printed words: no text layer at all.
QString writeScannedPdf(const QString& name, const QStringList& lines)
{
    QImage image(1600, 200 + 140 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 56));
        int y = 160;
        for (const QString& line : lines) {
            painter.drawText(80, y, line);
            y += 140;
        }
    }
    const QString path = tempFile(name);
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawImage(QRectF(36, 36, 520, 520.0 * image.height() / image.width()), image);
    painter.end();
    return path;
}

QString writeDocx(const QString& name, const QByteArray& documentXml,
                  const QByteArray& numberingXml = {})
{
    const QString path = tempFile(name);
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    static const char contentTypes[] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    zip_source_t* types = zip_source_buffer(archive, contentTypes, sizeof(contentTypes) - 1, 0);
    zip_file_add(archive, "[Content_Types].xml", types, ZIP_FL_OVERWRITE);
    QByteArray* body = new QByteArray(documentXml);
    zip_source_t* document = zip_source_buffer(archive, body->constData(), body->size(), 0);
    zip_file_add(archive, "word/document.xml", document, ZIP_FL_OVERWRITE);
    QByteArray* numbering = new QByteArray(numberingXml);
    if (!numbering->isEmpty()) {
        zip_source_t* part =
            zip_source_buffer(archive, numbering->constData(), numbering->size(), 0);
        zip_file_add(archive, "word/numbering.xml", part, ZIP_FL_OVERWRITE);
    }
    EXPECT_EQ(zip_close(archive), 0);
    delete body;
    delete numbering;
    return path;
}

QByteArray wordDocument(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
           R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body>)" +
           body + "</w:body></w:document>";
}

ExtractionError::Kind failureOf(const QString& path, QString* message = nullptr)
{
    try {
        extractText(path);
    } catch (const ExtractionError& error) {
        if (message)
            *message = error.message();
        return error.kind();
    }
    ADD_FAILURE() << "no error for " << path.toStdString();
    return ExtractionError::Kind::emptyContent;
}

QString knowledgeFixture(const QString& name)
{
    return test::fixturePath(QStringLiteral("knowledge/") + name);
}

// The paragraphs of a fixture's source text, one a line.
QStringList paragraphsOf(const QString& name)
{
    QFile source(knowledgeFixture(name));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A PDF's text in poppler's own reading order, ligatures written out, as the measure our reading
// order has to meet.
QString popplerReadingOrder(const QString& path)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    EXPECT_TRUE(document) << path.toStdString();
    QString text;
    for (int index = 0; document && index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        const poppler::byte_array bytes =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        text += QString::fromUtf8(bytes.data(), qsizetype(bytes.size())) + QLatin1Char('\n');
    }
    static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    for (char16_t ligature = 0xFB00; ligature <= 0xFB06; ++ligature)
        text.replace(QChar(ligature), QLatin1String(letters[ligature - 0xFB00]));
    return text;
}

qsizetype wholeParagraphs(const QString& text, const QStringList& paragraphs)
{
    const QString flowing = text.simplified();
    return std::count_if(paragraphs.begin(), paragraphs.end(),
                         [&](const QString& paragraph) { return flowing.contains(paragraph); });
}

// A fixture and the text it must read as, to the letter.
struct FixtureText
{
    const char* file;
    const char* text;
};

void expectFixtureTexts(std::span<const FixtureText> cases)
{
    for (const FixtureText& c : cases) {
        SCOPED_TRACE(c.file);
        const QString text = extractText(knowledgeFixture(QString::fromUtf8(c.file)));
        EXPECT_EQ(text, QString::fromUtf8(c.text))
            << QJsonDocument(QJsonArray{text}).toJson().toStdString();
    }
}

} // namespace

TEST(DocumentTextExtractor, ErrorSentences)
{
    EXPECT_EQ(ExtractionError::unsupportedType(QStringLiteral("png")).message(),
              QStringLiteral("\".png\" isn't a supported document type yet (PDF, Word, RTF, "
                             "Markdown or plain text)."));
    EXPECT_EQ(ExtractionError::readFailed(QStringLiteral("not a valid PDF")).message(),
              QStringLiteral("Couldn't read this document: not a valid PDF"));
    EXPECT_EQ(ExtractionError::emptyContent().message(),
              QStringLiteral("This document doesn't contain any extractable text."));
}

TEST(DocumentTextExtractor, BadFilesGiveTheirErrors)
{
    const QByteArray pdfStart = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    const struct
    {
        const char* why;
        QString path;
        ExtractionError::Kind kind;
        const char* message;
    } cases[] = {
        {"picture", writeFile(QStringLiteral("Logo.PNG"), "\x89PNG\r\n"),
         ExtractionError::Kind::unsupportedType,
         "\".png\" isn't a supported document type yet (PDF, Word, RTF, Markdown or plain text)."},
        {"corrupt pdf", writeFile(QStringLiteral("broken.pdf"), "this is no pdf at all"),
         ExtractionError::Kind::readFailed, "Couldn't read this document: not a valid PDF"},
        {"truncated pdf", writeFile(QStringLiteral("cut.pdf"), pdfStart),
         ExtractionError::Kind::readFailed, "Couldn't read this document: not a valid PDF"},
        {"empty text", writeFile(QStringLiteral("empty.txt"), ""),
         ExtractionError::Kind::emptyContent,
         "This document doesn't contain any extractable text."},
        {"blank markdown", writeFile(QStringLiteral("blank.md"), "---\ntitle: x\n---\n  \n\t\n"),
         ExtractionError::Kind::emptyContent,
         "This document doesn't contain any extractable text."},
        {"whitespace-only pdf",
         writeTextPdf(QStringLiteral("blank.pdf"), {{QStringLiteral("   ")}}),
         ExtractionError::Kind::emptyContent,
         "This document doesn't contain any extractable text."},
        {"docx that is no zip", writeFile(QStringLiteral("fake.docx"), "plain words"),
         ExtractionError::Kind::readFailed, nullptr},
        {"zip without a document", writeDocx(QStringLiteral("nodoc.docx"), {}),
         ExtractionError::Kind::readFailed, nullptr},
        {"damaged docx xml", writeDocx(QStringLiteral("bad.docx"), "<w:document><w:body><w:p>"),
         ExtractionError::Kind::readFailed, nullptr},
        {"rtf that is not rtf", writeFile(QStringLiteral("fake.rtf"), "hello"),
         ExtractionError::Kind::readFailed, nullptr},
        {"doc that is not word", writeFile(QStringLiteral("fake.doc"), QByteArray(4096, 'x')),
         ExtractionError::Kind::readFailed, nullptr},
        {"huge text file", sparseFile(QStringLiteral("huge.txt"), 3ll << 30),
         ExtractionError::Kind::readFailed, "Couldn't read this document: the file is too large"},
        {"missing text file", tempFile(QStringLiteral("missing.txt")),
         ExtractionError::Kind::readFailed, nullptr},
        {"pipe", pipe(QStringLiteral("pipe.txt")), ExtractionError::Kind::readFailed,
         "Couldn't read this document: not a regular file"},
        {"pipe as pdf", pipe(QStringLiteral("pipe.pdf")), ExtractionError::Kind::readFailed,
         "Couldn't read this document: not a regular file"},
        {"link to an endless device", link(QStringLiteral("zero.rtf"), "/dev/zero"),
         ExtractionError::Kind::readFailed, "Couldn't read this document: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString message;
        EXPECT_EQ(failureOf(c.path, &message), c.kind);
        if (c.message)
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        else
            EXPECT_TRUE(message.startsWith(QStringLiteral("Couldn't read this document: ")))
                << message.toStdString();
    }
}

// A small file must not unpack into a text that takes gigabytes and hours to index: a part whose
// XML is past the limit, and one whose few entities expand past it, are both refused.
TEST(DocumentTextExtractor, DocumentsUnpackingIntoHugeTextsAreRefused)
{
    const QByteArray paragraph = "<w:p><w:r><w:t>Our prices are fair.</w:t></w:r></w:p>";
    QByteArray longBody;
    while (longBody.size() <= 16'000'000)
        longBody += paragraph;

    const QByteArray entity(4000, 'x');
    QByteArray references;
    for (int i = 0; i < 4100; ++i)
        references += "&big;";
    const QByteArray expanding =
        "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY big \"" + entity +
        "\">]>"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        "<w:body><w:p><w:r><w:t>" +
        references + "</w:t></w:r></w:p></w:body></w:document>";

    QByteArray longText(16'000'001, 'a');
    for (qsizetype i = 80; i < longText.size(); i += 81)
        longText[i] = '\n';

    const struct
    {
        const char* why;
        QString path;
    } cases[] = {
        {"xml past the limit", writeDocx(QStringLiteral("long.docx"), wordDocument(longBody))},
        {"entities expanding past it", writeDocx(QStringLiteral("bomb.docx"), expanding)},
        {"plain text past it", writeFile(QStringLiteral("long.txt"), longText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString message;
        EXPECT_EQ(failureOf(c.path, &message), ExtractionError::Kind::readFailed);
        EXPECT_EQ(message,
                  QStringLiteral("Couldn't read this document: the document is too large"));
    }

    // Just within the limits a document is read whole.
    const QByteArray fewer = references.left(5 * 3000);
    const QString within = extractText(
        writeDocx(QStringLiteral("within.docx"), QByteArray(expanding).replace(references, fewer)));
    EXPECT_EQ(within.size(), 3000 * 4000);
}

// A file of 1.4 MB whose 20,000-character pages pass the limit some 800 pages in: reading all
// 20,000 of its pages would take many minutes and gigabytes. Read in a process of its own, which
// must end within the minute.
TEST(DocumentTextExtractor, PdfPastTheLimitIsRefusedOnceItsTextIsRead)
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QString(199, QLatin1Char('a' + i % 26));
    writeFile(QStringLiteral("many-pages.pdf"), test::sharedPagePdf(20000, lines));
    QString output;
    EXPECT_EQ(
        test::runInFreshProcess(QStringLiteral("DocumentTextExtractorFreshProcess.*"), &output), 0)
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}

TEST(DocumentTextExtractorFreshProcess, ReadsTheManyPagesOnlyToTheLimit)
{
    if (!test::isFreshProcess())
        GTEST_SKIP() << "runs inside PdfPastTheLimitIsRefusedOnceItsTextIsRead";
    QString message;
    EXPECT_EQ(failureOf(tempFile(QStringLiteral("many-pages.pdf")), &message),
              ExtractionError::Kind::readFailed);
    EXPECT_EQ(message, QStringLiteral("Couldn't read this document: the document is too large"));
}

TEST(DocumentTextExtractor, PdfPagesAreJoinedByAnEmptyLine)
{
    const QString path = writeTextPdf(
        QStringLiteral("Terms.pdf"),
        {{QStringLiteral("Payment is due within 30 days."), QStringLiteral("Late fees apply.")},
         {QStringLiteral("Support is included.")}});
    const QString text = extractText(path);
    const QStringList pages = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(pages.size(), 2) << QJsonDocument(QJsonArray{text}).toJson().toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Payment is due within 30 days.")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Late fees apply.")));
    EXPECT_EQ(pages[1].trimmed(), QStringLiteral("Support is included."));
}

// groff and pandoc draw a table one column at a time; each row must still read as one line,
// and the paragraphs around the table keep their lines.
TEST(DocumentTextExtractor, PdfTableRowsReadOnOneLine)
{
    for (const char* name : {"PriceList-groff.pdf", "PriceList-pandoc-pdfroff.pdf",
                             "PriceList-pandoc-weasyprint.pdf"}) {
        SCOPED_TRACE(name);
        const QString text =
            extractText(test::fixturePath(QStringLiteral("knowledge/") + QLatin1String(name)));
        const QStringList lines = text.split(QLatin1Char('\n'));
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Plan\tSeats\tPrice"))) << json;
        EXPECT_TRUE(lines.contains(QStringLiteral("Starter\t1 to 5\t19 EUR"))) << json;
        EXPECT_TRUE(lines.contains(QStringLiteral("Team\t6 to 50\t29 EUR"))) << json;
        // WeasyPrint leaves a mere space between the first two cells of the last row.
        const QStringList enterprise = lines.filter(QStringLiteral("Enterprise"));
        ASSERT_EQ(enterprise.size(), 1) << json;
        EXPECT_TRUE(enterprise[0].contains(QStringLiteral("51 and more\t40 EUR"))) << json;
        EXPECT_TRUE(text.contains(QStringLiteral("The first plan suits small offices; the kickoff "
                                                 "call is free of charge")))
            << json;
        EXPECT_TRUE(text.contains(QStringLiteral("Official support is included in every plan")))
            << json;
    }
}

// Notes set in two columns still read column after column, paragraph after paragraph, with
// words broken at a line's end made whole again.
TEST(DocumentTextExtractor, PdfColumnsKeepTheirOrder)
{
    for (const char* name : {"Onboarding-groff.pdf", "Onboarding-pandoc-weasyprint.pdf"}) {
        SCOPED_TRACE(name);
        const QString text =
            extractText(test::fixturePath(QStringLiteral("knowledge/") + QLatin1String(name)));
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\t'))) << json;
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[a-z]-\\s")))) << json;
        const QString flowing = text.simplified();
        qsizetype at = 0;
        for (const char* team : {"Alpha", "Bravo", "Charlie"}) {
            for (const char* start :
                 {"The kickoff call sets", "Pricing questions go", "Support is included",
                  "Training takes place", "Renewal reminders go"}) {
                const QString paragraph =
                    QLatin1String(team) + QStringLiteral(": ") + QLatin1String(start);
                const qsizetype found = flowing.indexOf(paragraph, at);
                EXPECT_GE(found, at) << paragraph.toStdString() << "\n" << json;
                if (found >= 0)
                    at = found;
            }
        }
        EXPECT_TRUE(flowing.contains(
            QStringLiteral("The account manager calls the customer to ask about their experience")))
            << json;
    }
}

// A brochure set in four columns of five or six words a line reads column after column: each
// paragraph comes out whole, and in its order.
TEST(DocumentTextExtractor, PdfNarrowColumnsReadParagraphByParagraph)
{
    QFile source(test::fixturePath(QStringLiteral("knowledge/Brochure.txt")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QStringList paragraphs =
        QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(paragraphs.size(), 10);
    for (const char* name : {"Brochure-groff.pdf", "Brochure-weasyprint.pdf"}) {
        SCOPED_TRACE(name);
        const QString text =
            extractText(test::fixturePath(QStringLiteral("knowledge/") + QLatin1String(name)));
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        const QString flowing = text.simplified();
        qsizetype at = 0;
        for (const QString& paragraph : paragraphs) {
            const qsizetype found = flowing.indexOf(paragraph, at);
            EXPECT_GE(found, at) << paragraph.toStdString() << "\n" << json;
            if (found >= 0)
                at = found + paragraph.size();
        }
    }
}

// A table reads row by row whether its cells begin in small letters or in capitals, and whether
// they hold a word or a few: price lists typeset by tbl and by WeasyPrint, under a heading and a
// line of text, each with a second table of support levels.
TEST(DocumentTextExtractor, PdfTableRowsReadOnOneLineWhateverTheCaseOfTheirCells)
{
    const QList<QStringList> rows{
        {"Plan", "Seats", "Price"},
        {"starter plan", "1 to 5", "19 EUR"},
        {"team plan", "6 to 50", "29 EUR"},
        {"enterprise plan", "51 and more", "40 EUR"},
        {"monthly licence", "per seat", "4 EUR"},
        {"setup fee", "once", "150 EUR"},
        {"Plan", "Support", "Response time"},
        {"small team plan", "email support only", "within two days"},
        {"large team plan", "phone support too", "within one day"},
        {"whole company plan", "named contact person", "within four hours"}};
    for (const char* typesetter : {"groff", "weasyprint"}) {
        for (const bool capitals : {false, true}) {
            const QString name = QStringLiteral("Prices-%1-%2.pdf")
                                     .arg(capitals ? u"capitals" : u"lower")
                                     .arg(QLatin1String(typesetter));
            SCOPED_TRACE(name.toStdString());
            const QString text = extractText(knowledgeFixture(name));
            const QStringList lines = text.split(QLatin1Char('\n'));
            const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
            EXPECT_TRUE(lines.contains(
                QStringLiteral("All prices are per month unless the table says otherwise.")))
                << json;
            for (QStringList cells : rows) {
                for (QString& cell : cells) {
                    if (capitals)
                        cell[0] = cell[0].toUpper();
                }
                // WeasyPrint sets cells a mere space apart.
                QStringList escaped;
                for (const QString& cell : cells)
                    escaped << QRegularExpression::escape(cell);
                const QRegularExpression row(
                    QRegularExpression::anchoredPattern(escaped.join(QStringLiteral("[\t ]+"))));
                EXPECT_EQ(lines.filter(row).size(), 1) << cells.join(u'|').toStdString() << "\n"
                                                       << json;
            }
        }
    }
}

// A boxed table of six rows whose cells of about three words run to like widths reads row by row,
// and the paragraph after it stays after it.
TEST(DocumentTextExtractor, PdfTableOfLikeWidthCellsReadsRowByRow)
{
    const QString text = extractText(knowledgeFixture(QStringLiteral("Support-groff.pdf")));
    EXPECT_EQ(text,
              QStringLiteral("Each plan comes with the support described below.\n\n"
                             "Plan\tSupport\tResponse time\n"
                             "Basic support plan\tEmail on working days\tWithin two days\n"
                             "Small team plan\tEmail support only\tWithin one day\n"
                             "School and campus plan\tEmail support in term\tWithin three days\n"
                             "Large team plan\tPhone support too\tWithin four hours\n"
                             "Whole company plan\tNamed contact person\tWithin one hour\n\n"
                             "Urgent problems reach an engineer at any time."))
        << QJsonDocument(QJsonArray{text}).toJson().toStdString();
}

// Whether the text has a line that holds just these cells in order, set apart by tabs or, where
// WeasyPrint leaves only a space between two cells, a space.
bool hasRow(const QString& text, const QStringList& cells)
{
    QStringList escaped;
    for (const QString& cell : cells)
        escaped << QRegularExpression::escape(cell);
    const QRegularExpression row(
        QRegularExpression::anchoredPattern(escaped.join(QStringLiteral("[\t ]+"))));
    return !text.split(QLatin1Char('\n')).filter(row).isEmpty();
}

// Tables whose cells read like sentences still read row by row: abbreviations such as "Item No.",
// "excl. VAT" or "Mon. to Fri." in a groff table, questions beside answers of two sentences in a
// WeasyPrint table, also where its cells run over two lines. Which table is which is told from how
// the text stands on the page, not from what it says.
TEST(DocumentTextExtractor, PdfTablesWithSentencesInTheirCellsReadRowByRow)
{
    const QString items = extractText(knowledgeFixture(QStringLiteral("Items-groff.pdf")));
    EXPECT_EQ(items, QStringLiteral("The parts below ship from our warehouse within two days.\n\n"
                                    "Item No.\tPart\tPrice excl. VAT\n"
                                    "A-100\tDesk microphone\t49 EUR\n"
                                    "A-210\tHeadset with cable\t89 EUR\n"
                                    "B-300\tConference speaker\t149 EUR\n"
                                    "C-420\tUSB sound card\t19 EUR\n\n"
                                    "Each plan comes with the support described below.\n\n"
                                    "Plan\tSupport\tResponse time\n"
                                    "Basic support plan\tEmail on working days\tWithin two days\n"
                                    "Small team plan\tPhone support Mon. to Fri.\tWithin one day\n"
                                    "Whole company plan\tNamed contact person\tWithin one hour\n\n"
                                    "Prices include shipping within the country."))
        << QJsonDocument(QJsonArray{items}).toJson().toStdString();

    const QList<QStringList> rows{
        {"Question", "Answer"},
        {"Can I cancel at any time?", "Yes. Every plan ends with the month you cancel in."},
        {"Is there a trial?", "A trial lasts fourteen days. It needs no credit card."},
        {"Who answers tickets?", "Our support team does, within one working day."},
        {"Where is my data kept?", "On your own computer. Nothing is sent anywhere."}};
    // On a page too narrow for them most cells run over two lines: each row still reads whole.
    for (const QString& name :
         {QStringLiteral("Faq-weasyprint.pdf"), QStringLiteral("Faq-wrapped-weasyprint.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        const QString faq = extractText(knowledgeFixture(name));
        const auto json = QJsonDocument(QJsonArray{faq}).toJson().toStdString();
        for (const QStringList& row : rows)
            EXPECT_TRUE(hasRow(faq, row)) << row.join(u'|').toStdString() << "\n" << json;
        EXPECT_TRUE(faq.endsWith(QStringLiteral("\n\nWrite to us if your question is not listed.")))
            << json;
    }
}

// A WeasyPrint table whose narrow first column wraps its roles beside sentences that wrap too,
// under a header whose flush-right price cell runs over two lines: poppler reads each row's
// further lines as one line across both cells, yet each row reads whole.
TEST(DocumentTextExtractor, PdfTableOfNarrowWrappedCellsReadsRowByRow)
{
    const QString text =
        extractText(knowledgeFixture(QStringLiteral("Contacts-narrow-roles-weasyprint.pdf")));
    const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
    const QList<QStringList> rows{
        {"Position", "Notes", "Unit price", "Date"},
        {"Head of sales", "The microphone level is shown while a call is being recorded.",
         "3767.50", "19/08/2026"},
        {"Support engineer", "Security reviews are welcome and usually take about a week.",
         "2998.00", "23/04/2027"},
        {"Account manager", "Onboarding material is available in four languages.", "8121.25",
         "03/08/2025"},
        {"Office manager", "Calls in German and English are transcribed in their own language.",
         "5152.50", "06/11/2027"}};
    for (const QStringList& row : rows)
        EXPECT_TRUE(hasRow(text, row)) << row.join(u'|').toStdString() << "\n" << json;
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nDelivery within five days."))) << json;
}

// A groff price table whose items wrap, with short closing lines set a little further below it
// than its rows stand apart and within its first column's measure: they are no paragraph its
// cells run on into, and the table reads row by row.
TEST(DocumentTextExtractor, PdfTableAboveClosingLinesReadsRowByRow)
{
    const QString text =
        extractText(knowledgeFixture(QStringLiteral("Prices-closing-below-groff.pdf")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Item\tItem\tTotal\n"
                       "Camera\tCustomer stories\tEUR 174.75\n"
                       "Share demo recording with the team\tPriority support, per month\t"
                       "EUR 6,924.00\n"
                       "Draft the renewal proposal\tRoadmap for the coming year\tEUR 8,188.75\n"
                       "Book follow up call with procurement\tBook follow up call with "
                       "procurement\tEUR 2,009.25\n"
                       "Conference room kit with two microphones\tExport to CRM\tEUR 1,478.50\n"
                       "Meeting summaries\tYearly licence renewal\tEUR 4,098.25\n\n"
                       "Kind regards, Emma Meyer\n")))
        << QJsonDocument(QJsonArray{text}).toJson().toStdString();
}

// A ReportLab table of two rows and no header, a role, a sentence and a role in each: the rows
// read as rows, not column after column.
TEST(DocumentTextExtractor, PdfTableOfTwoFullRowsReadsRowByRow)
{
    EXPECT_EQ(extractText(knowledgeFixture(QStringLiteral("Roles-two-rows-reportlab.pdf"))),
              QStringLiteral("Sales Operations\tSupport stays included.\tCustomer success\n"
                             "Account manager\tEvery plan includes updates.\tProcurement lead"));
}

// WeasyPrint tables with columns set flush right whose cells wrap: an item's further line in
// small letters ends where its first line ends, beside a role whose second word starts with a
// capital and under no figures; a role's further line starts left of its first, under the
// cell before it, poppler reading it beside that cell's own further line. Each row reads whole.
TEST(DocumentTextExtractor, PdfTablesOfFlushRightWrappedCellsReadRowByRow)
{
    const struct
    {
        const char* fixture;
        QList<QStringList> rows;
        const char* end;
    } cases[] = {
        {"Quote-flush-right-items-weasyprint.pdf",
         {{"Office stand", "Procurement lead", "$2,079.50", "$8,460.50"},
          {"Send revised quote to the customer", "Sales Operations", "$2,023.75", "$6,108.50"}},
         "\nDelivery within five days."},
        {"Timesheet-flush-right-roles-weasyprint.pdf",
         {{"Custom vocabulary", "$515.25", "Book follow up call with procurement",
           "Office manager"},
          {"Audit log", "$5924.25", "Offline mode", "Office manager"},
          {"Studio case", "$6635.25", "Book follow up call with procurement", "Regional Director"}},
         "\nSigned: Niamh Walsh"},
    };
    for (const auto& c : cases) {
        const QString text = extractText(knowledgeFixture(QString::fromUtf8(c.fixture)));
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        for (const QStringList& row : c.rows)
            EXPECT_TRUE(hasRow(text, row)) << row.join(u'|').toStdString() << "\n" << json;
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.end))) << json;
    }
}

// A WeasyPrint table whose item and sentence wrap on the same line below its first: that line
// has a cell in every column, each carrying its cell on, and joins its row, as the sentences
// column shows its cells end sentences.
TEST(DocumentTextExtractor, PdfTableRowWrappingInEveryColumnReadsWhole)
{
    const QString text = extractText(
        knowledgeFixture(QStringLiteral("Offer-wrapped-items-and-sentences-weasyprint.pdf")));
    const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
    const QList<QStringList> rows{
        {"Product", "Description"},
        {"Conference room kit with two microphones",
         "Customers on the enterprise plan have a named contact who knows their history."},
        {"Travel costs, two days on site", "The roadmap is shared with customers twice a year."}};
    for (const QStringList& row : rows)
        EXPECT_TRUE(hasRow(text, row)) << row.join(u'|').toStdString() << "\n" << json;
}

// A WeasyPrint table whose cells are set in the middle of their rows, where a cell that runs
// over more lines than the others starts its row alone and the lines beside stand offset from
// its own: the header and every row read whole, each cell's lines joined.
TEST(DocumentTextExtractor, PdfTableOfMiddleAlignedCellsReadsRowByRow)
{
    const QString text =
        extractText(knowledgeFixture(QStringLiteral("Table-middle-aligned-weasyprint.pdf")));
    const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
    const QList<QStringList> rows{
        {"Anfragen access", "Named", "Woche three", "Offer"},
        {"person answers plan", "support access", "email fee", "setup named setup access online"},
        {"days basic summary school", "weekly setup Schulung fee fee", "answers", "three"},
        {"fee licence", "working phone review", "fee hours session urgent urgent Kunden",
         "answers school reports contact"},
        {"licence Woche", "session licence Schulung seats", "Schulung large",
         "setup Anfragen licence school hours"},
        {"campus fee setup person person", "summary", "hours basic Kunden calendar Woche review",
         "access Schulung"},
        {"basic", "school", "three export working", "seats named named notes"},
        {"monthly Anfragen school answers", "company", "notes Tarif", "named Woche renewal"}};
    for (const QStringList& row : rows)
        EXPECT_TRUE(hasRow(text, row)) << row.join(u'|').toStdString() << "\n" << json;
    EXPECT_TRUE(text.endsWith(QStringLiteral("any time from the settings."))) << json;
}

// A ReportLab table set tight between two paragraphs, whose last row poppler reads as two lines
// that overlap across: that row is no row of prose columns, so the rows above it read whole.
TEST(DocumentTextExtractor, PdfTableBesideARowReadOutOfOrderReadsRowByRow)
{
    const QString text = extractText(knowledgeFixture(QStringLiteral("Table-tight-reportlab.pdf")));
    const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
    const QList<QStringList> rows{
        {"Offer days", "Kunden", "Email", "Seats email"},
        {"Online", "Person renewal", "Team renewal", "125 EUR"},
        {"Team reports email", "Licence days", "Reminder person", "124 EUR"}};
    for (const QStringList& row : rows)
        EXPECT_TRUE(hasRow(text, row)) << row.join(u'|').toStdString() << "\n" << json;
}

// A customer record set two label: value pairs a row reads row by row, each label beside its
// value.
TEST(DocumentTextExtractor, PdfFormReadsPairByPair)
{
    const QString text = extractText(knowledgeFixture(QStringLiteral("Form-weasyprint.pdf")));
    const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
    const QList<QStringList> rows{{"Name:", "Jane Doe", "Company:", "Acme Ltd."},
                                  {"Phone:", "+44 20 7946 0958", "Email:", "jane.doe@acme.example"},
                                  {"Plan:", "Team, 12 seats", "Renewal:", "1 March 2027"},
                                  {"Account manager:", "Tom Baker", "Region:", "UK and Ireland"}};
    for (const QStringList& row : rows)
        EXPECT_TRUE(hasRow(text, row)) << row.join(u'|').toStdString() << "\n" << json;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Customer record\n\nName:"))) << json;
}

// A glossary whose terms hang before their definitions, from groff's .IP and from an HTML
// definition list with floated terms, reads term by term, each followed by its whole definition.
TEST(DocumentTextExtractor, PdfGlossaryReadsEachTermWithItsDefinition)
{
    const QStringList groff{
        QStringLiteral(
            "Renewal date. The day the contract renews for another year unless either side has "
            "cancelled it in writing before the notice period began."),
        QStringLiteral(
            "Notice period. How long before the renewal date a cancellation must reach us. It is "
            "sixty days."),
        QStringLiteral("Seat. One person who may use the product."),
        QStringLiteral(
            "Named contact. The engineer who knows your setup and answers your urgent problems, by "
            "phone or by email, on working days."),
        QStringLiteral("Billing cycle. A month or a year, as chosen when signing."),
        QStringLiteral("Terms not listed here have their usual meaning.")};
    const QStringList weasyprint{
        QStringLiteral(
            "Renewal date. The day the contract renews for another year unless either side has "
            "cancelled it."),
        QStringLiteral(
            "Notice period. How long before the renewal date a cancellation must reach us. It is "
            "sixty days."),
        QStringLiteral("Seat. One person who may use the product."),
        QStringLiteral(
            "Named contact. The engineer who knows your setup and answers your urgent problems."),
        QStringLiteral("Terms not listed here have their usual meaning.")};
    for (const auto& [name, entries] :
         {std::pair{QStringLiteral("Glossary-groff.pdf"), groff},
          std::pair{QStringLiteral("Glossary-weasyprint.pdf"), weasyprint}}) {
        SCOPED_TRACE(name.toStdString());
        const QString text = extractText(knowledgeFixture(name));
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        const QString flowing = text.simplified();
        qsizetype at = 0;
        for (const QString& entry : entries) {
            const qsizetype found = flowing.indexOf(entry, at);
            EXPECT_GE(found, at) << entry.toStdString() << "\n" << json;
            if (found >= 0)
                at = found + entry.size();
        }
    }
}

// Prose set in two or three columns, English or German, with space between its paragraphs or
// none (every line then on one baseline grid), by groff and by WeasyPrint, and ReportLab's short
// paragraphs set ragged on one grid with nothing between them, as WeasyPrint's are under headings
// set in a larger size: no line is woven with the one beside it, and no fewer paragraphs come out
// whole than poppler's own reading order gives.
TEST(DocumentTextExtractor, PdfProseColumnsAreNeverWoven)
{
    const QStringList english = paragraphsOf(QStringLiteral("Brochure.txt"));
    const QStringList german = paragraphsOf(QStringLiteral("Brochure-de.txt"));
    ASSERT_GE(english.size(), 10);
    ASSERT_GE(german.size(), 8);
    const QStringList shortOnes = paragraphsOf(QStringLiteral("Prose-short.txt"));
    ASSERT_GE(shortOnes.size(), 10);
    const QStringList underHeadings = paragraphsOf(QStringLiteral("Prose-headings-de.txt"));
    ASSERT_GE(underHeadings.size(), 10);
    QStringList names{QStringLiteral("Prose-3-columns-en-short-reportlab.pdf"),
                      QStringLiteral("Prose-3-columns-de-headings-weasyprint.pdf")};
    for (const char* language : {"en", "de"}) {
        for (const char* columns : {"2", "3"}) {
            for (const char* spacing : {"spaced", "tight"}) {
                for (const char* typesetter : {"groff", "weasyprint"}) {
                    names << QStringLiteral("Prose-%1-columns-%2-%3-%4.pdf")
                                 .arg(QLatin1String(columns), QLatin1String(language),
                                      QLatin1String(spacing), QLatin1String(typesetter));
                }
            }
        }
    }
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = knowledgeFixture(name);
        const QStringList& paragraphs = name.contains(u"-short-")      ? shortOnes
                                        : name.contains(u"-headings-") ? underHeadings
                                        : name.contains(u"-de-")       ? german
                                                                       : english;
        const QString text = extractText(path);
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        // A line woven from two columns holds a tab and reads as no piece of the text; a tab
        // where justified text leaves a wide space between two words still does.
        const QString flowing = paragraphs.join(QLatin1Char(' '));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1Char('\t'))) {
                EXPECT_TRUE(flowing.contains(line.simplified())) << line.toStdString();
            }
        }
        const qsizetype poppler = wholeParagraphs(popplerReadingOrder(path), paragraphs);
        EXPECT_GE(poppler, paragraphs.size() - 1);
        EXPECT_GE(wholeParagraphs(text, paragraphs), poppler) << json;
    }
}

// Short pages of prose in two columns, a few lines each on one baseline grid, from WeasyPrint (a
// flyer) and from LaTeX (multicol): every paragraph comes out whole, and no line holds words of
// two of them, as a table's row would.
TEST(DocumentTextExtractor, PdfShortProseColumnsReadParagraphByParagraph)
{
    const struct
    {
        const char* name;
        const char* title;
        QStringList paragraphs;
    } pages[] = {
        {"Flyer-2-columns-weasyprint.pdf",
         "Autumn demo week",
         {QStringLiteral("Every afternoon this week our engineers set up a meeting room from "
                         "scratch, so that you can see how long the cabling really takes."),
          QStringLiteral("Visitors who bring the floor plan of their own office get a sketch of "
                         "where the microphones and the screen would go."),
          QStringLiteral("The demo room is on the second floor, next to the canteen; the lift "
                         "stops right in front of the door."),
          QStringLiteral("Anyone who orders during the week gets the installation at half price "
                         "and a spare headset for the reception.")}},
        {"Notes-2-columns-pdflatex.pdf",
         "Support notes",
         {QStringLiteral("A ticket opened before noon is answered on the same day, and the answer "
                         "names the engineer who looks after it from then on."),
          QStringLiteral("Spare parts for the ceiling microphones are kept in both warehouses, so "
                         "a broken unit is replaced within two working days."),
          QStringLiteral("Remote sessions start with a short check of the room, which shows the "
                         "engineer the cables and the screen before anything is changed."),
          QStringLiteral("Customers who move offices can ask for the whole kit to be taken down "
                         "and put up again at the new address for a fixed price.")}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const QString text = extractText(knowledgeFixture(QLatin1String(page.name)));
        const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
        EXPECT_EQ(wholeParagraphs(text, page.paragraphs), page.paragraphs.size()) << json;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString words = line.simplified();
            EXPECT_TRUE(
                words == QLatin1String(page.title) ||
                std::any_of(page.paragraphs.begin(), page.paragraphs.end(),
                            [&](const QString& paragraph) { return paragraph.contains(words); }))
                << line.toStdString() << "\n"
                << json;
        }
    }
}

// Tables whose columns hold phrases of like widths, or a sentence or two a cell, read row by
// row, and the paragraph after one after the whole table.
TEST(DocumentTextExtractor, PdfTablesOfShortCellsReadRowByRow)
{
    // Capitalised cells under a header; cells in small letters whose items and descriptions
    // run to like widths as a column of prose does, beside prices; and questions with their
    // answers, mostly one sentence a cell, right below a paragraph of one line.
    const FixtureText cases[] = {
        {"Accessories-groff.pdf",
         "Room accessories\n\nEvery price below is for one unit and includes delivery.\n\n"
         "Code\tAccessory\tWhat it does\tPrice\n"
         "R-110\tCeiling microphone\tHears every seat of a room\t389.00 EUR per unit\n"
         "R-115\tTable speakerphone\tPlays calls to the whole table\t124.50 EUR per unit\n"
         "R-230\tCamera wall bracket\tHolds the camera over a screen\t41.00 EUR per month\n"
         "R-235\tFloor cable cover\tKeeps two cables off the floor\t15.90 EUR per unit\n"
         "R-340\tCamera remote unit\tTurns the camera to presets\t52.80 EUR per month\n"
         "R-345\tNetwork wall plate\tBrings the room onto the network\t24.60 EUR per unit\n"
         "R-450\tHeadset earpad set\tFits every headset in our range\t8.70 EUR per month\n"
         "R-455\tPadded carry case\tHolds a whole kit on the road\t64.00 EUR per unit\n\n"
         "Orders above five hundred euros ship the next working day."},
        {"Services-groff.pdf",
         "Licences and services\nPrice lists and product sheets are the documents people add "
         "first.\n\n"
         "padded headset\tlasts a full working day\t309.18 GBP a set\n"
         "wireless wall plate\tmounts under any desk\t455.36 GBP per room\n"
         "wall remote unit\tmounts under any desk\t257.69 GBP a seat\n"
         "wall microphone\treplaces the old model\t9.35 GBP per year\n"
         "compact cable cover\tplays calls to a whole table\t381.92 GBP per room\n"
         "wireless bracket\tholds a camera above a screen\t183.26 GBP a set\n"
         "compact wall plate\tpicks up every seat\t4.49 GBP per year\n"
         "mobile cable cover\tcharges two headsets at once\t233.74 GBP a set\n"
         "spare earpad set\tworks on every plan\t465.90 GBP per box\n\n"
         "The account manager walks the customer through the first week."},
        {"Spare-parts-pdflatex.pdf",
         "Spare parts\n\nThe roadmap is shared with customers twice a year. A trial lasts "
         "fourteen days and needs no credit card.\n\n"
         "comes with a spare battery\t369.14 GBP per year\n"
         "plays calls to a whole table\t306.44 GBP per box\n"
         "keeps a whole kit safe\t220.35 GBP per unit\n"
         "comes with a spare battery\t369.05 GBP per room\n\n"
         "The assistant answers questions from the documents the user added."},
        {"Faq-de-weasyprint.pdf",
         "Erste Schritte\nAufgaben landen mit einem Klick im Kalender.\n\n"
         "1 Wie kann ich per Rechnung zahlen?\tJa, bis zu einem Jahr.\n"
         "2 Wie kann ich per Rechnung zahlen?\tJa, jederzeit.\n"
         "3 Kann ich nach der Unterschrift weitere Pl\u00e4tze\tDie Schulung findet online\n"
         "buchen?\tstatt.\n"
         "4 Wie kann ich per Rechnung zahlen?\tJa, jederzeit.\n"
         "5 Wie kann ich den Vertrag k\u00fcndigen?\tJa, bis zu einem Jahr.\n"
         "6 Wie kann ich meine Notizen exportieren?\tJa, jederzeit.\n\n"
         "Auch Besprechungen ohne Aufnahme bekommen Notizen und eine\nZusammenfassung."},
    };
    expectFixtureTexts(cases);
}

// The pages a sales team keeps: an invoice's items under a short bill-to address and a quote's
// items between two short lines read row by row, whatever text stands by them; a data sheet's
// labels stay with their values, which run to two or three lines; a letter's or an invoice's
// address is never woven with the date and references set flush right or left beside it; labels set
// right toward their values and a column repeating one phrase stay in their rows; a statement's
// dates that wrap to two lines stay with their rows below an address and a block beside it; a
// quote's items stay in rows between a greeting over two lines and closing sentences; cells that
// all wrap onto lines starting with a capital stay whole in their rows; two addresses set close
// side by side read one after the other, each whole; labels keep their values set right; and an
// address beside a contact, each under its heading, or beside labels and values set in columns of
// their own, a letterhead's address beside its contact set and a person beside a claim's details
// read one block after the other; a two-column table under a header row, one column all of one
// kind of value, keeps its rows; and an items table or an activity table right below an address
// beside its details keeps its rows, the address and the details whole above it; so do names
// beside rooms, stands or levels under a header row.
TEST(DocumentTextExtractor, PdfBusinessPagesReadRowByRowAndBlockByBlock)
{
    const FixtureText cases[] = {
        {"Invoice-weasyprint.pdf",
         "Bill to:\nFernhill Veterinary Practice\n12 Quarry Lane\nLeeds LS6 2QT\n\n"
         "Item\tQty\tUnit price\tAmount\n"
         "Conference speakerphone\t3\t189.00\t567.00\n"
         "Ceiling microphone kit\t2\t410.00\t820.00\n"
         "Installation visit\t1\t250.00\t250.00\n\n"
         "Payment is due within thirty days."},
        {"Quote-pdflatex.pdf", "Quote\n\nQuote no. 2291\nValid for 45 days\n"
                               "Headset with charging stand\t12\t64.00\t768.00\n"
                               "Room camera\t2\t530.00\t1060.00\n"
                               "Cable set\t4\t18.50\t74.00\n"
                               "Prices exclude tax.\nDelivery in ten days."},
        {"Data-sheet-weasyprint.pdf",
         "Specs\n\n"
         "Coverage\tHears every seat of a meeting room of up to forty square metres, with two "
         "arrays that follow whoever speaks.\n"
         "Mounting\tHangs from the ceiling on two steel wires or sits in a ceiling tile, with the "
         "cable run inside the frame.\n"
         "Colours\tWhite, black, silver\n"
         "Power\tPower over Ethernet from any switch that supplies class three devices, so no "
         "wall socket is needed near the ceiling."},
        {"Letter-weasyprint.pdf",
         "Fernhill Dental Care\nAttn. Ms Nora Quill\nUnit 9, Quarry Lane\nHeadingley LS6 2QT\n"
         "United Kingdom\nBristol, 3 March 2026\nOur ref. QM-2291\nYour ref. NQ/14\n\n"
         "Dear Ms Quill,\n\n"
         "Thank you for showing us your consulting rooms. The quote we enclose covers the\n"
         "speakerphones, the ceiling microphones and the visit of our installer."},
        // Lines of about one width tell flush right from flush left only by their starts.
        {"Invoice-number-block-weasyprint.pdf", "Quarry Audio Ltd.\n41 Mill Street\nLeeds LS6 2QT\n"
                                                "Invoice no. 2026-3317\nDate 14 January 2027\n\n"
                                                "Item\tQty\tUnit price\tAmount\n"
                                                "Table microphone\t4\t145.50\t582.00\n"
                                                "Room speaker\t2\t310.00\t620.00\n"
                                                "Set-up visit\t1\t240.00\t240.00\n\n"
                                                "Thank you for your order."},
        {"Customer-record-weasyprint.pdf",
         "Customer record\nAccount:\tMoorside Physiotherapy\nMain contact:\tIlse Brandt\n"
         "Phone:\t0113 496 0871\nBest time to reach the practice:\tTuesday mornings\n"
         "Seats:\tSix, renewed each June\n\nCharges\n"
         "03 Feb\tCall recording seats, yearly plan\t312.00\n"
         "03 Mar\tCall recording seats, yearly plan\t312.00\n"
         "03 Apr\tCall recording seats, yearly plan\t364.00\n\n"
         "The record is reviewed by the account owner every quarter."},
        // The header's cells that wrap are read as poppler gives them.
        {"Statement-weasyprint.pdf",
         "Harbour Savings\nMr Tomas Reid\n7 Wharf Street\nHull HU1 2BX\n"
         "Statement period: 1 to 30 April 2026\nAccount no. 55031296\nSort code 30-12-44\n\n"
         "Date\tDescription\tPaid Paid out in\tBalance\n"
         "02 Apr\tCard payment Hull Marina Cafe and Bakery Ltd\t14.20\t985.80\n\n"
         "05 Apr\tDirect debit Yorkshire Water\t38.75\t947.05\n\n"
         "09 Apr\tStanding order Humber Leisure gym membership\t29.00\t918.05\n\n"
         "12 Apr\tCard payment Humber Bridge toll\t2.00\t916.05\n\n"
         "16 Apr\tCash withdrawal Hull Paragon\t60.00\t856.05\n\n"
         "23 Apr\tMonthly account fee\t5.00\t851.05\n\n"
         "Please tell us within thirty days of any entry you do not recognise."},
        {"Quote-greeting-groff.pdf", "Good morning Ms Brandt,\nas promised, our prices.\n\n"
                                     "Ceiling microphone array, white\t2\t642.00\n"
                                     "Wall speaker pair\t1\t289.00\n"
                                     "Installation visit\t1\t180.00\n\n"
                                     "Prices exclude the VAT.\nInstallation within a week."},
        {"Letter-left-groff.pdf",
         "Moorside Physiotherapy\nAttn. Ms Ilse Brandt\n14 Tannery Lane\nHull HU2 8AB\n"
         "United Kingdom\nLeeds, 4 May 2026\nOur ref. QM-3318\nYour ref. IB/07\n\n"
         "Dear Ms Brandt,\nThank you for the visit to your practice. The offer we enclose covers "
         "two ceiling microphones and a day of\ninstallation."},
        {"Data-sheet-wrapping-weasyprint.pdf",
         "2016 \u2013 2021\tAccount manager for the northern region, with forty customers in "
         "retail and two in logistics.\nBased in\tAberdeen\n"
         "Strengths\tlistening, pricing, renewals, onboarding of new teams and keeping complex "
         "deals on track across quarters\n"
         "Interests\tsailing, choir singing, restoring furniture and teaching evening classes in "
         "spreadsheet basics at the library\nLanguages\tEnglish, Gaelic"},
        {"Record-labels-latex.pdf",
         "Account\n\nLanguage: Swedish\tStatus: Trial\n\nCustomer: Harbour Ltd\tRenewal date: 14 "
         "March 2027\n\nPhone: +46 8 5550 1927 Customer since: June 2022\n\nPlease tell us when "
         "any of these details change."},
        // Two columns of words far apart, each of one kind, are no address beside its details.
        {"Team-list-groff.pdf", "Name\tRole\nIngrid Falk\tKey Account Manager\n"
                                "Mateo Ruiz\tSupport Lead\nPriya Nair\tImplementation Consultant\n"
                                "Oskar Lind\tFinance Contact\n\n"
                                "Send contract questions to the finance contact."},
        // Closing lines below a table of words run past none of its text.
        {"Minutes-closing-lines-weasyprint.pdf",
         "Actions\n\nAction\tOwner\tDue\n"
         "Send the signed order form to purchasing\tLea Brandt\tMar 4\n"
         "Book the installation visit\tJon Okoro\tMar 11\n"
         "Share the rollout plan with the team\tLea Brandt\tMar 18\n"
         "Ask finance about the discount\tMia Sato\tApr 2\n"
         "Next call: 25/03/2026\nRoom B.07"},
        // Words set right in a table's last column are no block of details of their own.
        {"Agenda-right-groff.pdf", "1. Customer day agenda\n\n"
                                   "Opening and a word of welcome\tIngrid Falk\n"
                                   "What is new in the product\tMateo Alvarez Ruiz\n"
                                   "Stories from two customers\tLi Na\n"
                                   "Questions from the room\tOskar Lindqvist"},
        // A header cell set right that wraps keeps the table's rows, its item wrapping too.
        {"Order-wrapped-header-weasyprint.pdf",
         "Purchase order PO-1042\n\nDescription Qty\tUnit price\tTotal\n"
         "Conference microphone with stand\t2\t120.00 240.00\nUSB cable\t4\t8.50\t34.00\n"
         "Headset\t3\t45.00 135.00\n\nPlease deliver to the front desk."},
        // Rows stand further apart than a cell's lines, whatever letter those lines start with.
        {"Partners-wrapped-weasyprint.pdf",
         "Partners\n\nPartner\tTerritory\n"
         "Lindqvist Conference Audio AB\tSweden, Norway and Finland\n"
         "Harbour Meeting Rooms Limited\tCentral and Eastern Europe"},
        // Two addresses under their headings and colons are the two cells of one row, each
        // whole, however close they stand.
        {"Invoice-bill-ship-weasyprint.pdf",
         "Invoice\n\nBill to: Moorside Physiotherapy Attn: Ilse Brandt 14 Tannery Lane "
         "Hull HU2 8AB\tShip to: Moorside Clinic c/o Tomas Reid 7 Wharf Street "
         "Leeds LS6 2QT\n\nItem\tQty\tAmount\nCeiling microphone\t2\t820.00"},
        // The values of the rows poppler read as one line count beside their labels: no
        // address runs on past them.
        {"Deal-summary-right-values-weasyprint.pdf",
         "Deal summary\n\nRenewal\tAutomatic, 90 days notice\n"
         "Account manager\tIlse Brandt, ext. 311\nOnboarding\t2 sessions of 3 hours\n"
         "Payment terms\tNet 30 days\nSupport\tEmail and phone, 4 hours"},
        // A line above a label/value table and one below it, set further from it than its rows
        // stand apart, are none of its labels' lines.
        {"Deal-summary-apart-groff.pdf",
         "1. Deal summary\nPrepared for Harbour Retail Ltd\n\n"
         "Renewal\tAutomatic, 90 days notice\nPayment terms\tNet 30 days\n"
         "Support\tEmail and phone, 4 hours\n\nValid until 30 June 2026"},
        // An address of its own beside its details, however close, reads block by block.
        {"Delivery-note-weasyprint.pdf",
         "Delivery note\n\nDeliver to:\nMoorside Clinic\n7 Wharf Street\nLeeds LS6 2QT\n"
         "Delivery note: DN-2207\nOrder no.: SO-4410\nDispatch date: 12 Mar 2026\n"
         "Carrier: Next day courier\n\nItem no. Description\tOrdered Shipped\n"
         "QM-4334 Conference speaker\t10\t6\nQM-6941 Room camera\t22\t22"},
        // Rows at one pitch, a date or an amount in each, are rows however far their header and
        // total stand from them.
        {"Statement-spaced-groff.pdf",
         "1. Account statement\n\nDate\tDescription\tAmount\tBalance\n\n"
         "2026-04-02\tOpening balance\t0.00\t2,400.00\n2026-04-07\tInvoice 2215\t610.00\t3,010.00\n"
         "2026-04-12\tPayment received\t-900.00\t2,110.00\n2026-04-19\tInvoice "
         "2231\t85.00\t2,195.00\n\n"
         "Total\t-205.00\t2,195.00"},
        // Words set in the middle of wide columns had room to run on: each line is a row, in
        // groups set apart.
        {"Plan-features-groups-groff.pdf",
         "Plans and features\n\nFeature\tStarter\tTeam\n\n"
         "Shared inbox\tUp to 3\tUnlimited\nCall recording\tNot included\tIncluded\n\n"
         "Live answers\tEmail\tPhone\nExport to CRM\tAdd-on\tIncluded\nAudit log\tNo\tYes"},
        // A price and a term, a figure among words in small letters, make no column an address.
        {"Service-prices-weasyprint.pdf",
         "Services\nEach plan can add these services.\n\nKickoff\tIncluded\n"
         "Workshop for 8 people\tEUR 950 per day\nData import\tOn request\n\nPrices exclude VAT."},
        // An address beside a contact, each under its heading, lines of differing kinds in each,
        // read one after the other; the table of words below keeps its rows.
        {"Venue-beside-organiser-weasyprint.pdf",
         "Customer day\n\nVenue\nHarbour Exchange\n47 Orchard Close\nBristol BS1 6QA\nOrganiser\n"
         "Fiona Kerr\nVantage Office Solutions\nfiona.kerr@vantage.co.uk\n\n"
         "Please arrive ten minutes early.\n\nTopic\tPresenter\n"
         "Welcome and introductions\tFiona Kerr\nWhat is new in the product\tMateo Ruiz\n"
         "Questions from the room\tLi Na"},
        // An address beside labels and values set in columns of their own reads whole, then a
        // label and its value a line; the table of three columns below keeps its rows.
        {"Notice-address-beside-labels-latex.pdf",
         "Renewal notice\n\nTomasz Okafor\nWestbury Packaging plc\nBuilding 5\n167 Granby Street\n"
         "Reading RG1 3BD\nNotice details\nAccount no.:\tA-851544\nNotice date:\t2025-10-09\n"
         "Renewal date:\t2025-11-08\nTerm:\t12 months\n\n"
         "Your subscription renews on 8 November 2025.\n\nProduct\tUsers\tAmount\n"
         "Warehouse Scanner\t25\t4,951.00\nRoute Planner\t10\t311.50"},
        // A letterhead's address beside an office's name over its contact lines, and a person's
        // name, role and team beside a claim's labelled details, read block after block, whether
        // or not their first lines read as headings; the items below keep their rows.
        {"Expense-claim-letterhead-weasyprint.pdf",
         "Lakeside Hotel\n42 Quay Street\nGalway H91 X2K4\nEvents office\n+353 91 555 0142\n"
         "events@lakesidehotel.ie\n\nExpense claim\n\nEmployee\nPriya Kessler\n"
         "Solutions Consultant\nSales North\nClaim details\nReport no. EXP-06936\n"
         "Submitted 17 Apr 2025\nCost centre 4435\n\nClaims are paid with the next salary.\n\n"
         "Date\tItem\tAmount\n06 Apr 2025\tRail fare, return\t119.82\n"
         "07 Apr 2025\tHotel, one night\t134.90"},
        // Two columns under one header row whose cells stand over them, one column all of one kind
        // of value (web or e-mail addresses, prices and "Free" or "On request"), are a table: the
        // lines beside those values are their rows, whatever case their words are set in.
        {"Partners-websites-weasyprint.pdf", "Our partners in the region are listed below.\n"
                                             "\n"
                                             "Partner\tWebsite\n"
                                             "Harbour Systems\twww.harbour.com\n"
                                             "Calder Foods\tcalder.de\n"
                                             "Brightwater Interiors\thttps://www.brightwater.com\n"
                                             "\n"
                                             "Each partner can arrange a visit within a week."},
        {"Contacts-groff.pdf", "These are the people who look after your account this year.\n"
                               "\n"
                               "Name\tE-mail\n"
                               "Maria Lee\tmaria.lee@harbour.com\n"
                               "Dev Iyer\tdev.iyer@harbour.com\n"
                               "Mara Moreau\tmara.moreau@harbour.com\n"
                               "Kwame Ortiz\tkwame.ortiz@harbour.com\n"
                               "\n"
                               "Kind regards, the sales team."},
        {"Services-title-case-groff.pdf",
         "Every plan can add the services below at any time during the term.\n"
         "\n"
         "Service\tPrice\n"
         "Quarterly Review\tFree\n"
         "Second Admin Seat\t\u00a32001\n"
         "Custom Vocabulary\tOn request\n"
         "\n"
         "All prices are per account unless stated otherwise."},
        {"Add-ons-reportlab.pdf",
         "Every plan can add the services below at any time during the term.\n"
         "\n"
         "Add-on\tPrice\n"
         "\n"
         "Data migration\tOn request\n"
         "\n"
         "Extra storage 100 GB\tFree\n"
         "\n"
         "Dedicated region\t\u00a3800\n"
         "\n"
         "Second admin seat\t\u00a32900 per year\n"
         "\n"
         "All prices are per account unless stated otherwise."},
        // Rows of three cells right below a bill-to address beside labelled details start the items
        // table: its header is no label of the details, nor a line of the address.
        {"Subscription-invoice-reportlab.pdf",
         "Bill to:\n"
         "Tidewell Energy\n"
         "54 Wharf Road\n"
         "York YO1 7HH\n"
         "Invoice no.: SI-035259\n"
         "Period: 24/04/2026 to 14 May 2026\n"
         "Account: AC-07953\n"
         "Due: 17 Oct 2026\n"
         "\n"
         "Description\tPeriod\tAmount\n"
         "\n"
         "Team plan, 29 seats\t1 Sep - 30 Oct\t1,423.45\n"
         "\n"
         "Proration: 7 seats added on 12 Apr (13 of 30 days)\tprorated\t117.97\n"
         "\n"
         "Proration credit: plan change from Starter\tcredit\t-24.85"},
        {"Invoice-items-below-details-reportlab.pdf",
         "Bill to:\n"
         "Orla Brandt\n"
         "9 Mill Row\n"
         "Hull HU1 2AB\n"
         "Invoice no.: HD-48213\n"
         "Period: 01/03/2026 to 31 March 2026\n"
         "Account: AC-11820\n"
         "Due: 30 Apr 2026\n"
         "\n"
         "Item\tTerm\tAmount\n"
         "\n"
         "Team plan, 12 seats\t1 Mar - 31 Mar\t2,880.00\n"
         "\n"
         "Call recording: 4 seats added on 9 Mar (23 of 31 days)\tprorated\t96.40\n"
         "\n"
         "Onboarding session, remote\tonce\t250.00"},
        // An address whose lines stand between the rows of the labels and values beside it, on a
        // pitch of their own, reads whole, then the labels with their values; the activities right
        // below keep their rows.
        {"Rewards-statement-weasyprint.pdf", "Partner rewards statement\n"
                                             "\n"
                                             "Ashgrove Schools Trust\n"
                                             "74 Mill Lane\n"
                                             "Cardiff CF10 1EP\n"
                                             "Member no.\tLY-5810942\n"
                                             "Tier\tGold\n"
                                             "Opening points\t2,130\n"
                                             "Closing points\t950\n"
                                             "\n"
                                             "Date\tActivity\tEarned Redeemed\n"
                                             "02/01/2026\tReferral: Kestrel Insurance\t239\n"
                                             "02/12/2026\tRenewal bonus\t467\n"
                                             "13/08/2026\tRenewal bonus\t90\n"
                                             "08/02/2026\tReferral: Kestrel Insurance\t274\n"
                                             "11/10/2026\tRenewal bonus\t218"},
        {"Points-statement-weasyprint.pdf", "Reseller points statement\n"
                                            "\n"
                                            "Fernhill Veterinary Practice\n"
                                            "12 Quarry Lane\n"
                                            "Leeds LS6 2QT\n"
                                            "Reseller no.\tRP-220417\n"
                                            "Tier\tSilver\n"
                                            "Opening points\t1,480\n"
                                            "Closing points\t2,015\n"
                                            "\n"
                                            "Date\tActivity\tEarned Spent\n"
                                            "04/03/2026\tNew customer: Moorside Clinic\t400\n"
                                            "11/03/2026\tTraining voucher\t150\n"
                                            "19/03/2026\tRenewal bonus\t285\n"
                                            "27/03/2026\tRenewal bonus\t0"},
        // Names beside rooms, stands or levels under one header row, a number, a code or a year
        // after some of their words, are a table's rows, not two blocks of differing lines.
        {"Courses-levels-groff.pdf",
         "Every new account executive takes the courses below in the first quarter.\n"
         "\n"
         "Course\tLevel\n"
         "Partner Sales Certification\tLevel 3\n"
         "Product Update 2025\tFoundation\n"
         "Value Selling Workshop\tAdvanced\n"
         "\n"
         "Courses run online unless the trainer says otherwise."},
        {"Rooms-meetings-weasyprint.pdf",
         "The meetings of the partner week are booked in these rooms.\n"
         "\n"
         "Meeting\tRoom\n"
         "Pricing review\tRoom 3.12\n"
         "Partner Kick-off 2026\tBoardroom\n"
         "Internal prep call\tVienna\n"
         "Executive lunch\tStudio 2\n"
         "\n"
         "Event\tStand\n"
         "Customer Summit Sydney\tRoom A3.40\n"
         "Executive Round Table Dubai\tStand C07\n"
         "Customer Summit\tBooth A3.40\n"
         "\n"
         "Ask the events team to move a booking."},
    };
    expectFixtureTexts(cases);
}

// A manual whose side notes float in the margin beside two of its paragraphs: the body's
// paragraphs come out whole and in their order, and no note stands within one of them.
TEST(DocumentTextExtractor, PdfSideNotesNeverMoveTheBody)
{
    const QStringList body{
        QStringLiteral("Take every part out of the box and lay them on a table, then compare them "
                       "with the list that is printed on the inside of the lid."),
        QStringLiteral("Mount the wall bracket before anything else, with the arrow on its back "
                       "pointing up, and tighten the screws once the level shows it straight."),
        QStringLiteral("Put the camera on the bracket and plug its cable into the wall plate; the "
                       "light on its front turns green as soon as the network answers."),
        QStringLiteral("Register the kit on our website within a month to get a third year of "
                       "warranty on every part of it."),
        QStringLiteral("Never carry the camera by its cable, because the plug can break inside the "
                       "housing and that repair is not covered."),
        QStringLiteral("Make a test call from the room before the first real meeting, and ask the "
                       "other side whether they can hear every seat clearly.")};
    const QString text =
        extractText(knowledgeFixture(QStringLiteral("Guide-side-notes-weasyprint.pdf")));
    const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
    const QString flowing = text.simplified();
    qsizetype at = 0;
    for (const QString& paragraph : body) {
        const qsizetype found = flowing.indexOf(paragraph, at);
        EXPECT_GE(found, at) << paragraph.toStdString() << "\n" << json;
        if (found >= 0)
            at = found + paragraph.size();
    }
    EXPECT_TRUE(flowing.contains(QStringLiteral("Tip: keep the box for returns."))) << json;
    EXPECT_TRUE(flowing.contains(QStringLiteral("Warning"))) << json;
}

// Justified prose in two or three columns, level with each other or each set a little lower:
// every paragraph comes out whole and in its order, and no line holds words of two columns, even
// where poppler sets the last words of a column's lines apart as a block of their own.
TEST(DocumentTextExtractor, PdfJustifiedColumnsReadWhole)
{
    const QStringList paragraphs = paragraphsOf(QStringLiteral("Brochure.txt"));
    ASSERT_GE(paragraphs.size(), 10);
    const QString flowing = paragraphs.join(QLatin1Char(' '));
    for (const int columns : {2, 3}) {
        for (const double stagger : {0.0, 3.0, 6.0}) {
            const QString name = QStringLiteral("Justified-%1-%2.pdf").arg(columns).arg(stagger);
            SCOPED_TRACE(name.toStdString());
            const QString text =
                extractText(writeJustifiedColumnsPdf(name, paragraphs, columns, stagger));
            const auto json = QJsonDocument(QJsonArray{text}).toJson().toStdString();
            const QString whole = text.simplified();
            qsizetype at = 0;
            for (const QString& paragraph : paragraphs) {
                const qsizetype found = whole.indexOf(paragraph, at);
                EXPECT_GE(found, at) << paragraph.toStdString() << "\n" << json;
                if (found >= 0)
                    at = found + paragraph.size();
            }
            const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& line : lines.mid(1))
                EXPECT_TRUE(flowing.contains(line.simplified())) << line.toStdString();
        }
    }
}

// Qt, like most typesetters, sets "fi", "ff" or "ffi" as one glyph and writes the ligature
// character into the PDF's text; a search for "first" must still find the words.
TEST(DocumentTextExtractor, LigaturesReadAsLetters)
{
    const QString typed = QStringLiteral("The first kickoff is efficient, flat and offline");
    const QString pdf = extractText(writeTextPdf(QStringLiteral("Kickoff.pdf"), {{typed}}));
    EXPECT_EQ(pdf, typed) << QJsonDocument(QJsonArray{pdf}).toJson().toStdString();

    const QString characters =
        QString::fromUtf8("\uFB00 \uFB01 \uFB02 \uFB03 \uFB04 \uFB05 \uFB06");
    EXPECT_EQ(extractText(writeFile(QStringLiteral("Kickoff.txt"), characters.toUtf8())),
              QStringLiteral("ff fi fl ffi ffl st st"));
}

TEST(DocumentTextExtractor, ScannedPageIsRecognised)
{
    const QString path =
        writeScannedPdf(QStringLiteral("scan.pdf"),
                        {QStringLiteral("Quarterly pricing"), QStringLiteral("Enterprise plan")});
    const QString text = extractText(path).toLower();
    EXPECT_TRUE(text.contains(QStringLiteral("quarterly"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("pricing"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("enterprise"))) << text.toStdString();
    // One recognised line per printed line.
    EXPECT_EQ(text.split(QLatin1Char('\n')).size(), 2) << text.toStdString();
}

TEST(DocumentTextExtractor, PlainTextEncodingsAndExtensions)
{
    const struct
    {
        const char* why;
        QString path;
        QString expected;
    } cases[] = {
        {"utf-8 with a byte-order mark",
         writeFile(QStringLiteral("notes.txt"), "\xEF\xBB\xBF"
                                                "Caf\xC3\xA9 menu\n"),
         QStringLiteral("Café menu")},
        {"latin-1 that is not utf-8", writeFile(QStringLiteral("old.txt"), "Caf\xE9 cr\xE8me"),
         QStringLiteral("Café crème")},
        {"no extension is plain text", writeFile(QStringLiteral("README"), "  Just text \n"),
         QStringLiteral("Just text")},
        {"upper-case MD is markdown",
         writeFile(QStringLiteral("Guide.MD"), "---\na: b\n---\n[[Page|Alias]]"),
         QStringLiteral("Alias")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(extractText(c.path), c.expected);
    }
}

TEST(DocumentTextExtractor, MarkdownCleaning)
{
    const struct
    {
        const char* why;
        const char* input;
        const char* expected;
    } cases[] = {
        {"front matter removed with its closing line", "---\ntitle: A\n---\nBody", "Body"},
        {"closing line with trailing blanks at the end", "---\ntitle: A\n--- \t", ""},
        {"no closing line keeps everything", "---\ntitle: A\nBody", "---\ntitle: A\nBody"},
        {"front matter only at the very start", "Intro\n---\nx\n---\n", "Intro\n---\nx\n---\n"},
        {"embedded image removed", "See ![[diagram.png]] here", "See  here"},
        {"aliased link becomes its alias", "Read [[Pricing Page|the pricing]].",
         "Read the pricing."},
        {"section link becomes the page", "Read [[Pricing#Enterprise]].", "Read Pricing."},
        {"plain link becomes its target", "[[Onboarding]]", "Onboarding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(cleanMarkdown(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(DocumentTextExtractor, DocxParagraphsTabsAndBreaks)
{
    const QString path = writeDocx(
        QStringLiteral("Plan.docx"),
        wordDocument(
            R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr>)"
            R"(<w:r><w:t>Price</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve">100 </w:t></w:r>)"
            R"(<w:r><w:t>EUR</w:t></w:r></w:p>)"
            R"(<w:p><w:r><w:t>Line one</w:t><w:br/><w:t>Line two</w:t></w:r></w:p>)"
            R"(<w:p><w:del><w:r><w:delText>removed</w:delText></w:r></w:del>)"
            R"(<w:ins><w:r><w:t>inserted</w:t></w:r></w:ins>)"
            R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>HYPERLINK "x"</w:instrText></w:r>)"
            R"(<w:hyperlink><w:r><w:t> link</w:t></w:r></w:hyperlink></w:p>)"
            R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell A</w:t></w:r></w:p></w:tc>)"
            R"(<w:tc><w:p><w:r><w:t>cell B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
            R"(<w:p><mc:AlternateContent><mc:Choice><w:r><w:t>shown once</w:t></w:r></mc:Choice>)"
            R"(<mc:Fallback><w:r><w:t>shown once</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)"));
    EXPECT_EQ(extractText(path),
              QStringLiteral("Price\t100 EUR\nLine one\nLine two\ninserted link\n"
                             "cell A\tcell B\nshown once"));
}

// pandoc writes a table and its lists as Word does: each row reads as one line of cells, and
// the items of a numbered list keep their numbers, nested lists and later starts included.
TEST(DocumentTextExtractor, DocxTableRowsAndListNumbersFromPandoc)
{
    EXPECT_EQ(extractText(test::fixturePath(QStringLiteral("knowledge/RolloutPlan-pandoc.docx"))),
              QStringLiteral("Rollout plan\n"
                             "Plan\tSeats\tPrice\n"
                             "Starter\t1 to 5\t19 EUR\n"
                             "Enterprise\t51 and more\t40 EUR\n"
                             "Steps:\n"
                             "1. Book the kickoff call.\n"
                             "2. Invite the team.\n"
                             "1. Sales first.\n"
                             "2. Support next.\n"
                             "3. Review after a week.\n"
                             "A bullet point.\n"
                             "Another one.\n"
                             "Lettered item.\n"
                             "Second lettered item.\n"
                             "4. Renewal call.\n"
                             "5. Offer the current plans."));
}

// As Word writes them: cells of several paragraphs, empty cells and a table within a cell stay
// on the row's line; two lists drawn from one definition count on together; a number made of
// several levels' counts ("1.2.") is no plain decimal list and is left out.
TEST(DocumentTextExtractor, DocxCellsAndListsAsWordWritesThem)
{
    auto cell = [](const QByteArray& paragraphs) { return "<w:tc>" + paragraphs + "</w:tc>"; };
    auto paragraph = [](const QByteArray& text) {
        return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
    };
    auto item = [](const char* numId, const char* level, const QByteArray& text) {
        return R"(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val=")" +
               QByteArray(level) + R"("/><w:numId w:val=")" + numId +
               R"("/></w:numPr></w:pPr><w:r><w:t>)" + text + "</w:t></w:r></w:p>";
    };
    const QByteArray body =
        "<w:tbl><w:tr>" + cell(paragraph("Team") + paragraph("plan")) + cell("<w:p/>") +
        cell("<w:tbl><w:tr>" + cell(paragraph("29")) + cell(paragraph("EUR")) +
             "</w:tr></w:tbl><w:p/>") +
        "</w:tr><w:tr>" + cell(paragraph("Line<w:br/>break") + "") + cell(paragraph("x<w:tab/>y")) +
        cell(paragraph("last")) + "</w:tr></w:tbl>" + item("1", "0", "Call") +
        item("1", "0", "Offer") + paragraph("Between") + item("2", "0", "Follow up") +
        item("3", "1", "Sub step") + item("1", "1", "Detail");
    const QByteArray numbering =
        R"(<?xml version="1.0"?><w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
        R"(<w:lvlText w:val="%1."/></w:lvl><w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
        R"(<w:lvlText w:val="%1.%2."/></w:lvl></w:abstractNum>)"
        R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
        R"x(<w:lvlText w:val="(%2)"/></w:lvl></w:abstractNum>)x"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
        R"(<w:num w:numId="2"><w:abstractNumId w:val="0"/></w:num>)"
        R"(<w:num w:numId="3"><w:abstractNumId w:val="1"/></w:num></w:numbering>)";
    const QString path = writeDocx(QStringLiteral("Word.docx"), wordDocument(body), numbering);
    EXPECT_EQ(extractText(path), QStringLiteral("Team plan\t\t29 EUR\n"
                                                "Line break\tx y\tlast\n"
                                                "1. Call\n2. Offer\nBetween\n3. Follow up\n"
                                                "(1) Sub step\nDetail"));
}

TEST(DocumentTextExtractor, RtfText)
{
    const QByteArray rtf =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Helvetica;}}{\colortbl;\red0\green0\blue0;})"
        R"({\*\generator Writer;}{\info{\title Hidden title}})"
        "\n"
        R"(\pard\f0 Caf\'e9 \ldblquote quoted\rdblquote\emdash done\par )"
        R"(Col1\tab Col2\line next\par )"
        R"(\uc1 Unicode \u8364? and \u-3913?\par )"
        R"({\*\bkmkstart x}Escaped \{braces\} and \\ slash\par
)"
        R"({\pict\pngblip 89504e47}After picture})";
    const QString path = writeFile(QStringLiteral("Letter.rtf"), rtf);
    EXPECT_EQ(extractText(path), QString::fromUtf8("Café “quoted”—done\nCol1\tCol2\nnext\n"
                                                   "Unicode € and \uF0B7\n"
                                                   "Escaped {braces} and \\ slash\nAfter picture"));
}

TEST(DocumentTextExtractor, RtfCodePageAndSkippedReplacements)
{
    // Windows-1251 bytes for "Привет", and \uc2 with two replacement characters after \u.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 "
                           "{\\uc2\\u8482\\'99x}!}";
    const QString path = writeFile(QStringLiteral("ru.rtf"), rtf);
    EXPECT_EQ(extractText(path), QString::fromUtf8("Привет ™!"));
}

TEST(DocumentTextExtractor, WordDoc)
{
    const QString text = extractText(test::fixturePath(QStringLiteral("knowledge/Pricing.doc")));
    EXPECT_TRUE(text.contains(QStringLiteral("Quillmere pricing overview"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Enterprise plan costs 40 EUR per seat.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Café support is included — €0 extra.")))
        << text.toStdString();
}

TEST(DocumentTextExtractor, SupportedTypes)
{
    EXPECT_EQ(supportedExtensions(),
              (QSet<QString>{QStringLiteral("pdf"), QStringLiteral("rtf"), QStringLiteral("txt"),
                             QStringLiteral("md"), QStringLiteral("docx"), QStringLiteral("doc")}));
    EXPECT_EQ(supportedContentTypes().size(), 7);
    EXPECT_EQ(pathExtension(QStringLiteral("/a/b.tar.GZ")), QStringLiteral("gz"));
    EXPECT_EQ(pathExtension(QStringLiteral("/a/.hidden")), QString());
    EXPECT_EQ(pathExtension(QStringLiteral("/a.d/name")), QString());
}
