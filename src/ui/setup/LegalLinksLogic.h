#pragma once

#include <QDir>
#include <QString>
#include <QUrl>

namespace quillmere::LegalLinksLogic {

// What the document view does with a link or its first page.
enum class NavDecision { allow, cancel, openExternally };

// A local page shows only when it is an existing ".html" file (the extension's case counts)
// inside `allowedFolder`; "about:" pages show in place; every other address goes to the desktop.
NavDecision navigationPolicy(const QUrl& url, const QDir& allowedFolder);

// Whether `path`, once links are resolved, lies inside `folder` (or below it).
bool isInsideFolder(const QString& path, const QDir& folder);

// "Open it on <host>": the link to the web copy of a missing document.
QString fallbackLinkTitle(const QUrl& base);

inline constexpr char missingDocumentText[] = "This document isn't included in this build.";
inline constexpr char previousTermsLabel[] = "Previous Terms";
inline constexpr char previousTermsTitle[] = "Previous Terms of Use";
inline constexpr char saveCopyTitle[] = "Save a copy";

} // namespace quillmere::LegalLinksLogic
