#include "SetupTestSupport.h"

#include "ui/setup/LegalDocument.h"
#include "ui/setup/LegalLinksLogic.h"

using namespace quillmere;
using namespace quillmere::test;
using TermsAgreement::Document;
using NavDecision = LegalLinksLogic::NavDecision;

namespace {

class LegalDocumentTest : public SetupFixture
{
protected:
    QString folder(const QString& name) const
    {
        const QString path = testRoot() + QStringLiteral("/") + name;
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

TEST_F(LegalDocumentTest, DocumentsAreNamedByTheirRawValue)
{
    const struct
    {
        Document document;
        const char* raw;
        const char* title;
        const char* copy;
    } cases[] = {
        {Document::terms, "terms", "Terms of Use", "Quillmere Terms of Use 1.1.html"},
        {Document::privacy, "privacy", "Privacy Notice", "Quillmere Privacy Notice 1.1.html"},
        {Document::data, "data", "Data details", "Quillmere Data details 1.1.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(TermsAgreement::rawValue(c.document), c.raw);
        EXPECT_EQ(TermsAgreement::documentFromRawValue(c.raw), c.document);
        EXPECT_EQ(TermsAgreement::title(c.document), c.title);
        EXPECT_EQ(TermsAgreement::saveCopyName(c.document), c.copy);
        EXPECT_EQ(TermsAgreement::bundledPath(c.document, QDir(resources)),
                  resources + QStringLiteral("/Legal/") + c.raw + QStringLiteral(".html"))
            << "whether or not the file exists";
        EXPECT_EQ(TermsAgreement::bundledPath(c.document, std::nullopt), std::nullopt);
    }
    for (const char* other : {"Terms", "terms ", "", "data.html", "previous"})
        EXPECT_EQ(TermsAgreement::documentFromRawValue(QLatin1String(other)), std::nullopt);
    AppResources::setDirectoryForTesting(std::nullopt);
    EXPECT_EQ(TermsAgreement::bundledURL(Document::terms), std::nullopt);
}

TEST_F(LegalDocumentTest, TheWebCopyIsAtTheRootOfTheSite)
{
    const struct
    {
        const char* base;
        const char* privacy;
        const char* linkTitle;
    } cases[] = {
        {"https://quillmere.app/", "https://quillmere.app/privacy.html",
         "Open it on quillmere.app"},
        {"https://example.com/legal/v1", "https://example.com/privacy.html",
         "Open it on example.com"},
        {"https://example.com:8443/a/", "https://example.com:8443/privacy.html",
         "Open it on example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const QUrl base(QLatin1String(c.base));
        EXPECT_EQ(TermsAgreement::webURL(Document::privacy, base), QUrl(c.privacy));
        EXPECT_EQ(LegalLinksLogic::fallbackLinkTitle(base), c.linkTitle);
    }
    EXPECT_EQ(TermsAgreement::webURL(Document::terms), QUrl("https://quillmere.app/terms.html"));
    Preferences::setString(QLatin1String(TermsAgreement::webBaseKey), "https://legal.example.org");
    EXPECT_EQ(TermsAgreement::webURL(Document::data), QUrl("https://legal.example.org/data.html"));
    Preferences::setString(QLatin1String(TermsAgreement::webBaseKey), "not an address");
    EXPECT_EQ(TermsAgreement::webBase(), QUrl("https://quillmere.app/"));
}

TEST_F(LegalDocumentTest, OnlyPagesInTheDocumentsFolderShowInPlace)
{
    writeLegal(QStringLiteral("terms.html"), "<p>terms</p>");
    writeLegal(QStringLiteral("privacy.html"), "<p>privacy</p>");
    writeLegal(QStringLiteral("x.pdf"), "%PDF");
    writeLegal(QStringLiteral("TERMS.HTML"), "<p>shouting</p>");
    writeLegal(QStringLiteral("page.htm"), "<p>short</p>");
    writeLegal(QStringLiteral("sub/deeper.html"), "<p>deeper</p>");
    QDir().mkpath(legal(QStringLiteral("folder.html")));
    writeFile(resources + QStringLiteral("/outside.html"), "<p>outside</p>");
    QFile::link(resources + QStringLiteral("/outside.html"), legal(QStringLiteral("link.html")));
    const QDir allowed(resources + QStringLiteral("/Legal"));
    const auto file = [&](const char* name) {
        return QUrl::fromLocalFile(legal(QLatin1String(name)));
    };
    const struct
    {
        const char* why;
        QUrl url;
        NavDecision decision;
    } cases[] = {
        {"no address", QUrl(), NavDecision::cancel},
        {"a sibling page", file("privacy.html"), NavDecision::allow},
        {"a place in the page", QUrl(file("terms.html").toString() + "#sec"), NavDecision::allow},
        {"a page in a subfolder", file("sub/deeper.html"), NavDecision::allow},
        {"a PDF", file("x.pdf"), NavDecision::cancel},
        {"a missing page", file("missing.html"), NavDecision::cancel},
        {"capitals", file("TERMS.HTML"), NavDecision::cancel},
        {"htm", file("page.htm"), NavDecision::cancel},
        {"a folder named like a page", file("folder.html"), NavDecision::cancel},
        {"a page outside the folder", QUrl::fromLocalFile(resources + "/outside.html"),
         NavDecision::cancel},
        {"a link leading outside", file("link.html"), NavDecision::cancel},
        {"a way up and out", file("../outside.html"), NavDecision::cancel},
        {"about:blank", QUrl("about:blank"), NavDecision::allow},
        {"the web", QUrl("https://example.org/"), NavDecision::openExternally},
        {"mail", QUrl("mailto:legal@example.org"), NavDecision::openExternally},
        {"no scheme", QUrl("privacy.html"), NavDecision::openExternally},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LegalLinksLogic::navigationPolicy(c.url, allowed), c.decision);
    }
}

TEST_F(LegalDocumentTest, CopiesReplaceEarlierOnesOnlyWhenComplete)
{
    writeLegal(QStringLiteral("terms.html"), "terms v1");
    writeLegal(QStringLiteral("privacy.html"), "privacy v1");
    writeLegal(QStringLiteral("data.html"), "data v1");
    const QString target = folder(QStringLiteral("copies"));
    const auto copy = [&](Document d) {
        return target + QLatin1Char('/') + TermsAgreement::saveCopyName(d);
    };
    EXPECT_EQ(TermsAgreement::saveCopies(QDir(resources), target), TermsAgreement::allDocuments());
    EXPECT_EQ(readFile(copy(Document::terms)), "terms v1");
    EXPECT_EQ(readFile(copy(Document::privacy)), "privacy v1");
    EXPECT_EQ(readFile(copy(Document::data)), "data v1");
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 3);

    // Saving again replaces the copies.
    writeLegal(QStringLiteral("terms.html"), "terms v2");
    TermsAgreement::saveCopies(QDir(resources), target);
    EXPECT_EQ(readFile(copy(Document::terms)), "terms v2");

    // A source that cannot be read leaves the older copy; a folder in the way is never removed.
    QFile::remove(legal(QStringLiteral("privacy.html")));
    QFile::remove(copy(Document::data));
    QDir().mkpath(copy(Document::data) + QStringLiteral("/keep"));
    writeLegal(QStringLiteral("terms.html"), "terms v3");
    EXPECT_EQ(TermsAgreement::saveCopies(QDir(resources), target),
              QList<Document>{Document::terms});
    EXPECT_EQ(readFile(copy(Document::terms)), "terms v3");
    EXPECT_EQ(readFile(copy(Document::privacy)), "privacy v1");
    EXPECT_TRUE(QFileInfo(copy(Document::data) + QStringLiteral("/keep")).isDir());

    EXPECT_TRUE(TermsAgreement::saveCopies(std::nullopt, target).isEmpty());
}
