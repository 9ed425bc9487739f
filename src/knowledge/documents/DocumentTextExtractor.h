#pragma once

#include "platform/UserFacingError.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <stop_token>

namespace quillmere {

// Turns one document file into plain text for the knowledge base. Synchronous and possibly slow
// (page rendering and text recognition): callers run it away from the main thread.
namespace DocumentTextExtractor {

class ExtractionError : public UserFacingError
{
public:
    enum class Kind { unsupportedType, readFailed, emptyContent };

    static ExtractionError unsupportedType(const QString& extension);
    static ExtractionError readFailed(const QString& reason);
    static ExtractionError emptyContent();

    Kind kind() const { return kind_; }
    // The extension of unsupportedType, the reason of readFailed.
    const QString& payload() const { return payload_; }

private:
    ExtractionError(Kind kind, QString payload, QString message);
    Kind kind_;
    QString payload_;
};

// Thrown by an extraction stopped through its stop token.
class Stopped : public std::exception
{
public:
    const char* what() const noexcept override { return "the extraction was stopped"; }
};

// MIME types for file pickers, in the order PDF, RTF, plain text, text, UTF-8 plain text, docx,
// doc.
const QStringList& supportedContentTypes();
// Lower-case extensions: pdf, rtf, txt, md, docx, doc.
const QSet<QString>& supportedExtensions();

// Dispatches on the lower-cased extension and trims the result; throws ExtractionError, also
// for a text of more than 16 million characters ("the document is too large"). A PDF is read
// page by page: a stop requested meanwhile ends the extraction with Stopped before the next page.
QString extractText(const QString& filePath, std::stop_token stop = {});

QString extractPDF(const QString& filePath, std::stop_token stop = {});
QString extractRichDocument(const QString& filePath, const QString& extension);
QString extractPlainText(const QString& filePath);
QString cleanMarkdown(const QString& text);

// The part of the last path component after its last ".", lower-cased; empty for "name",
// "name." and ".hidden".
QString pathExtension(const QString& filePath);

} // namespace DocumentTextExtractor
} // namespace quillmere
