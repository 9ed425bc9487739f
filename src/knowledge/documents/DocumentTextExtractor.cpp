#include "knowledge/documents/DocumentTextExtractor.h"
#include "knowledge/documents/PdfReadingOrder.h"
#include "platform/PlainText.h"

#include "platform/DocxReader.h"
#include "platform/RegularFile.h"
#include "platform/RtfReader.h"
#include "platform/StrictUtf8.h"
#include "platform/WordDocReader.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace quillmere::DocumentTextExtractor {

namespace {

// Text files larger than this are not documents a person wrote; reading them would only
// exhaust memory.
constexpr qint64 maximumTextFileSize = 128ll * 1024 * 1024;
// No document a person wrote has more text than this; a longer one would take hours to index.
constexpr qsizetype maximumTextLength = 16'000'000;
// A page is rendered at twice its point size, but never larger than this on its longer side,
// so an odd or oversize page cannot demand a huge bitmap.
constexpr double maximumRenderSide = 10000.0;
// Recognition of one page may not hang the import.
constexpr int recognitionDeadlineMs = 120000;

void silencePoppler()
{
    static std::once_flag once;
    std::call_once(
        once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Typesetters write "fi", "ff" and the like as one ligature character, which a search for the
// plain word would never match.
QString withoutLigatures(QString text)
{
    static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    for (char16_t ligature = 0xFB00; ligature <= 0xFB06; ++ligature)
        text.replace(QChar(ligature), QLatin1String(letters[ligature - 0xFB00]));
    return text;
}

// Renders one page white-backed at twice its size and recognises its text lines; throws when
// recognition itself fails.
QString ocrText(const poppler::page& page)
{
    const poppler::rectf box = page.page_rect(poppler::media_box);
    if (!(box.width() > 0) || !(box.height() > 0))
        return {};
    double dpi = 144.0;
    const double longer = std::max(box.width(), box.height()) * dpi / 72.0;
    if (longer > maximumRenderSide)
        dpi *= maximumRenderSide / longer;

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
        return {};

    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("text recognition is not available");
    api.SetVariable("debug_file", "/dev/null");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(reinterpret_cast<const unsigned char*>(image.const_data()), image.width(),
                 image.height(), 1, image.bytes_per_row());
    api.SetSourceResolution(int(dpi));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(recognitionDeadlineMs);
    if (api.Recognize(&monitor) != 0)
        throw std::runtime_error("text recognition failed");

    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!line)
                continue;
            QString text = QString::fromUtf8(line.get());
            // Tesseract ends every line with its own line break.
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            if (!text.trimmed().isEmpty())
                lines << text;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ExtractionError::ExtractionError(Kind kind, QString payload, QString message)
    : UserFacingError(std::move(message)), kind_(kind), payload_(std::move(payload))
{}

ExtractionError ExtractionError::unsupportedType(const QString& extension)
{
    return ExtractionError(
        Kind::unsupportedType, extension,
        QStringLiteral("\".%1\" isn't a supported document type yet (PDF, Word, RTF, Markdown or "
                       "plain text).")
            .arg(extension));
}

ExtractionError ExtractionError::readFailed(const QString& reason)
{
    return ExtractionError(Kind::readFailed, reason,
                           QStringLiteral("Couldn't read this document: ") + reason);
}

ExtractionError ExtractionError::emptyContent()
{
    return ExtractionError(Kind::emptyContent, QString(),
                           QStringLiteral("This document doesn't contain any extractable text."));
}

const QStringList& supportedContentTypes()
{
    static const QStringList types{
        QStringLiteral("application/pdf"),
        QStringLiteral("text/rtf"),
        QStringLiteral("text/plain"),
        QStringLiteral("text/*"),
        QStringLiteral("text/plain;charset=utf-8"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/msword")};
    return types;
}

const QSet<QString>& supportedExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("pdf"),  QStringLiteral("rtf"),
                                          QStringLiteral("txt"),  QStringLiteral("md"),
                                          QStringLiteral("docx"), QStringLiteral("doc")};
    return extensions;
}

QString pathExtension(const QString& filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toLower();
}

QString extractText(const QString& filePath, std::stop_token stop)
{
    const QString extension = pathExtension(filePath);
    // A FIFO or device would block the readers or feed them without end.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(filePath).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        throw ExtractionError::readFailed(QStringLiteral("not a regular file"));
    QString text;
    if (extension == u"pdf")
        text = extractPDF(filePath, std::move(stop));
    else if (extension == u"docx" || extension == u"doc" || extension == u"rtf")
        text = extractRichDocument(filePath, extension);
    else if (extension == u"md")
        text = cleanMarkdown(extractPlainText(filePath));
    else if (extension == u"txt" || extension.isEmpty())
        text = extractPlainText(filePath);
    else
        throw ExtractionError::unsupportedType(extension);
    text = PlainText::trimmedWhitespaceAndLineBreaks(withoutLigatures(text));
    if (text.isEmpty())
        throw ExtractionError::emptyContent();
    if (text.size() > maximumTextLength)
        throw ExtractionError::readFailed(QStringLiteral("the document is too large"));
    return text;
}

QString extractPDF(const QString& filePath, std::stop_token stop)
{
    silencePoppler();
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(filePath).toStdString()));
    if (!document)
        throw ExtractionError::readFailed(QStringLiteral("not a valid PDF"));
    // A document locked with a password shows no text to anyone without it.
    if (document->is_locked())
        return {};
    QString text;
    // What the pages read so far add to the trimmed text at the least: a small file of many
    // pages can hold far more text than any document a person wrote, so reading stops as soon
    // as that passes the limit instead of after the last page.
    qsizetype length = 0;
    const auto add = [&](const QString& page) {
        const qsizetype visible = PlainText::trimmedWhitespaceAndLineBreaks(page).size();
        if (visible > 0)
            length += (length > 0 ? 2 : 0) + visible;
        if (length > maximumTextLength)
            throw ExtractionError::readFailed(QStringLiteral("the document is too large"));
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += page;
    };
    const int count = document->pages();
    for (int index = 0; index < count; ++index) {
        if (stop.stop_requested())
            throw Stopped();
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            continue;
        const QString read = PdfReadingOrder::pageText(*page);
        if (!PlainText::trimmedWhitespaceAndLineBreaks(read).isEmpty()) {
            add(read);
            continue;
        }
        QString recognised;
        try {
            recognised = ocrText(*page);
        } catch (const std::exception&) {
            // A page that cannot be recognised contributes nothing; the others still count.
        }
        if (!recognised.isEmpty())
            add(recognised);
    }
    return text;
}

QString extractRichDocument(const QString& filePath, const QString& extension)
{
    try {
        if (extension == u"rtf") {
            return RtfReader::plainText(RegularFile::read(filePath, maximumTextFileSize));
        }
        if (extension == u"doc")
            return WordDocReader::plainText(filePath);
        return DocxReader::plainText(filePath);
    } catch (const std::runtime_error& error) {
        throw ExtractionError::readFailed(QString::fromUtf8(error.what()));
    }
}

QString extractPlainText(const QString& filePath)
{
    QByteArray bytes;
    try {
        bytes = RegularFile::read(filePath, maximumTextFileSize);
    } catch (const RegularFile::ReadError& error) {
        throw ExtractionError::readFailed(QString::fromUtf8(error.what()));
    }
    QString text;
    if (auto utf8 = StrictUtf8::decode(bytes))
        text = *utf8;
    else
        text = QString::fromLatin1(bytes);
    // A byte-order mark is not white space, so it would otherwise start the title.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString cleanMarkdown(const QString& input)
{
    QString text = input;
    if (text.startsWith(QStringLiteral("---"))) {
        static const QRegularExpression closing(QStringLiteral("\\n---[ \\t]*(\\n|$)"));
        const QRegularExpressionMatch match = closing.match(text, 3);
        if (match.hasMatch())
            text.remove(0, match.capturedEnd());
    }
    static const QRegularExpression image(QStringLiteral("!\\[\\[[^\\]]*\\]\\]"));
    static const QRegularExpression aliased(QStringLiteral("\\[\\[[^\\]|]*\\|([^\\]]*)\\]\\]"));
    static const QRegularExpression plain(QStringLiteral("\\[\\[([^\\]#|]*)(#[^\\]]*)?\\]\\]"));
    text.replace(image, QString());
    text.replace(aliased, QStringLiteral("\\1"));
    text.replace(plain, QStringLiteral("\\1"));
    return text;
}

} // namespace quillmere::DocumentTextExtractor
