#pragma once

#include <QCoroTask>
#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmere {
struct AppServices;
}

namespace quillmere::TermsAgreement {

// The legal documents shipped among the resources as Legal/<raw value>.html.
enum class Document { terms, privacy, data };

// In the order they are listed and saved.
QList<Document> allDocuments();

QString rawValue(Document document);
// Exactly "terms", "privacy" or "data".
std::optional<Document> documentFromRawValue(const QString& raw);
// "Terms of Use", "Privacy Notice", "Data details".
QString title(Document document);

// <resources>/Legal/<raw value>.html, whether or not the file exists; none without resources.
std::optional<QString> bundledPath(Document document, const std::optional<QDir>& resources);
std::optional<QUrl> bundledURL(Document document);

// The preference holding the maker's web site, and the address used while it is not set.
inline constexpr char webBaseKey[] = "com.quillmere.legalWebBaseURL";
inline constexpr char defaultWebBase[] = "https://quillmere.app/";
QUrl webBase();
// The document at the root of the site `base`, whatever path the base carries.
QUrl webURL(Document document, const QUrl& base);
QUrl webURL(Document document);

// "Quillmere <title> 1.1.html".
QString saveCopyName(Document document);

// Writes a copy of each document from `resources` into `folder` under its saveCopyName(),
// replacing an earlier copy only once the new one is complete. A document that cannot be read
// whole, or whose destination is not a file, is left out (an older copy stays). Returns the
// documents written.
QList<Document> saveCopies(const std::optional<QDir>& resources, const QString& folder);

// The panel's texts.
inline constexpr char saveCopyButton[] = "Save here";
inline constexpr char saveCopyMessage[] =
    "Choose where to save a copy of the Terms of Use, Privacy Notice and Data details.";

// Asks for a folder, saves the copies there and shows the folder in the file manager (also when
// some copies failed). Nothing happens when the panel is cancelled.
QCoro::Task<void> saveCopy(AppServices desktop);

} // namespace quillmere::TermsAgreement
