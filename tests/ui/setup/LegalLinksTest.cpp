#include "SetupTestSupport.h"

#include "support/Soon.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/setup/LegalDocumentSheet.h"
#include "ui/setup/LegalDocumentView.h"
#include "ui/setup/LegalLinks.h"
#include "ui/setup/LegalLinksLogic.h"
#include "ui/setup/LocalHTMLView.h"

#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextDocument>

using namespace quillmere;
using namespace quillmere::test;
using TermsAgreement::Document;

namespace {

class LegalLinksTest : public SetupFixture
{
protected:
    LegalLinks* showLinks(QList<LegalExtraLink> extras = {})
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        links = new LegalLinks(TermsAgreement::allDocuments(), std::move(extras), true,
                               setupServices(), window.get());
        layout->addWidget(links);
        window->resize(600, 120);
        showWindow(window.get());
        return links;
    }

    // The sheets the links opened, while they are open.
    LegalDocumentSheet* documentSheet() const
    {
        return window->findChild<LegalDocumentSheet*>("legalLinks.documentSheet");
    }
    LegalDocumentSheet* extraSheet() const
    {
        return window->findChild<LegalDocumentSheet*>("legalLinks.extraSheet");
    }

    LegalDocumentSheet* openDocument(const char* link)
    {
        child(links, link)->click();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(documentSheet()));
        return documentSheet();
    }

    static QString pageText(LegalDocumentSheet* sheet)
    {
        auto* page = sheet->findChild<LocalHTMLView*>();
        return page ? page->toPlainText() : QString();
    }

    std::unique_ptr<QWidget> window;
    LegalLinks* links = nullptr;
};

} // namespace

TEST_F(LegalLinksTest, TheRowOffersEachDocumentThenSaveACopy)
{
    showLinks();
    auto* row = qobject_cast<QHBoxLayout*>(links->layout());
    ASSERT_NE(row, nullptr);
    QStringList titles;
    for (int i = 0; i < row->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(row->itemAt(i)->widget()))
            titles << button->text();
    EXPECT_EQ(titles,
              (QStringList{"Terms of Use", "Privacy Notice", "Data details", "Save a copy"}));
    saveScreenshot(window.get(), "setup-legal-links");
}

TEST_F(LegalLinksTest, TheInstalledDocumentsOpenFromBesideTheProgram)
{
    // The build tree holds the documents where an installed copy keeps them.
    AppResources::resetForTesting();
    ASSERT_TRUE(AppResources::directory().has_value());
    showLinks();
    const struct
    {
        const char* link;
        const char* title;
        const char* heading;
    } cases[] = {
        {"legalLinks.terms", "Terms of Use", "Quillmere Terms of Use"},
        {"legalLinks.privacy", "Privacy Notice", "Quillmere Privacy Notice"},
        {"legalLinks.data", "Data details", "Quillmere Data details"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        LegalDocumentSheet* sheet = openDocument(c.link);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->size(), QSize(680, 620));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(child<QMText>(sheet, "legal.sheet.title")->text(), c.title);
        EXPECT_TRUE(child<LegalDocumentView>(sheet, "legal.document")->showsPage());
        auto* page = sheet->findChild<LocalHTMLView*>();
        EXPECT_EQ(page->documentTitle(), c.heading);
        EXPECT_TRUE(pageText(sheet).startsWith(QLatin1String(c.heading)));
        // The style sheet beside the page was read: the heading has its size.
        const QTextBlock heading = page->document()->firstBlock();
        EXPECT_EQ(heading.begin().fragment().charFormat().intProperty(QTextFormat::FontPixelSize),
                  22)
            << "legal.css not applied";
        EXPECT_TRUE(heading.next().text().startsWith(QLatin1String("Version 1.1")));
        saveScreenshot(sheet, QStringLiteral("setup-legal-") + QLatin1String(c.link).mid(11));
        sheet->accept();
        EXPECT_SOON(documentSheet() == nullptr);
    }
    // Inside the terms, the privacy notice's link shows it in place.
    LegalDocumentSheet* sheet = openDocument("legalLinks.terms");
    auto* page = sheet->findChild<LocalHTMLView*>();
    Q_EMIT page->anchorClicked(page->source().resolved(QUrl("privacy.html")));
    EXPECT_TRUE(page->toPlainText().startsWith(QLatin1String("Quillmere Privacy Notice")));
    Q_EMIT page->anchorClicked(QUrl("mailto:feedback@quillmere.app"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("mailto:feedback@quillmere.app")});
    // With no program for it, a line under the page says so.
    auto* unopened = child<QMUnopenedLine>(sheet, "legal.unopened");
    EXPECT_FALSE(unopened->isVisible());
    nothingOpens = true;
    Q_EMIT page->anchorClicked(QUrl("mailto:feedback@quillmere.app"));
    EXPECT_TRUE(unopened->isVisible());
    EXPECT_EQ(unopened->text(), "No mail program opened it. Write to feedback@quillmere.app.");
    settle();
    saveScreenshot(sheet, "setup-legal-link-unopened");
}

TEST_F(LegalLinksTest, DoneOrReturnClosesTheSheetAndTheSameDocumentOpensAgain)
{
    writeLegal(QStringLiteral("terms.html"), "<html><body><p>Our terms</p></body></html>");
    showLinks();
    LegalDocumentSheet* sheet = openDocument("legalLinks.terms");
    EXPECT_EQ(links->openDocument(), Document::terms);
    EXPECT_EQ(pageText(sheet), "Our terms");

    // Return while the page has the focus.
    auto* page = sheet->findChild<LocalHTMLView*>();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_SOON(documentSheet() == nullptr);
    EXPECT_EQ(links->openDocument(), std::nullopt);

    sheet = openDocument("legalLinks.terms");
    ASSERT_NE(sheet, nullptr);
    child(sheet, "legal.sheet.done")->click();
    EXPECT_SOON(documentSheet() == nullptr);

    // Escape, and closing the window, clear it too.
    sheet = openDocument("legalLinks.terms");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_SOON(documentSheet() == nullptr);
    sheet = openDocument("legalLinks.terms");
    sheet->close();
    EXPECT_SOON(documentSheet() == nullptr);
    EXPECT_NE(openDocument("legalLinks.terms"), nullptr);
}

TEST_F(LegalLinksTest, AMissingDocumentOffersItsCopyOnTheWeb)
{
    showLinks();
    LegalDocumentSheet* sheet = openDocument("legalLinks.privacy");
    EXPECT_FALSE(child<LegalDocumentView>(sheet, "legal.document")->showsPage());
    EXPECT_EQ(child<QMText>(sheet, "legal.missing")->text(),
              "This document isn't included in this build.");
    auto* link = child(sheet, "legal.fallbackLink");
    EXPECT_EQ(link->text(), "Open it on quillmere.app");
    saveScreenshot(sheet, "setup-legal-missing");
    link->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://quillmere.app/privacy.html")});
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays";
    nothingOpens = true;
    link->click();
    auto* unopened = child<QMUnopenedLine>(sheet, "legal.unopened");
    EXPECT_TRUE(unopened->isVisible());
    EXPECT_EQ(unopened->text(),
              "Nothing on this computer opened https://quillmere.app/privacy.html.");
    settle();
    saveScreenshot(sheet, "setup-legal-missing-unopened");
}

TEST_F(LegalLinksTest, ThePreviousTermsOpenUnderTheirOwnTitleWithoutAWebCopy)
{
    writeLegal(QStringLiteral("terms-1.0.html"), "<p>The old terms</p>");
    showLinks({{"Previous Terms", QUrl::fromLocalFile(legal("terms-1.0.html"))},
               {"Gone", QUrl::fromLocalFile(legal("terms-0.9.html"))}});
    auto* first = child(links, "legalLinks.extra.0");
    EXPECT_EQ(first->text(), "Previous Terms");
    first->click();
    LegalDocumentSheet* sheet = extraSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Previous Terms of Use");
    EXPECT_EQ(pageText(sheet), "The old terms");
    EXPECT_EQ(links->openURL(), QUrl::fromLocalFile(legal("terms-1.0.html")));
    sheet->reject();
    EXPECT_SOON(extraSheet() == nullptr);
    EXPECT_EQ(links->openURL(), std::nullopt);

    child(links, "legalLinks.extra.1")->click();
    sheet = extraSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Previous Terms of Use");
    EXPECT_FALSE(child<LegalDocumentView>(sheet, "legal.document")->showsPage());
    EXPECT_EQ(sheet->findChild<QAbstractButton*>("legal.fallbackLink"), nullptr);
}

TEST_F(LegalLinksTest, LinksAndNotesTakeTheColoursOfTheLook)
{
    AppResources::resetForTesting();
    ASSERT_TRUE(AppResources::directory().has_value());
    LocalHTMLView view(QUrl::fromLocalFile(AppResources::directory()->filePath("Legal/terms.html")),
                       {});
    // The colour of the first piece of the page that starts with `text`.
    const auto colourOf = [&view](const QString& text) {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            for (auto piece = block.begin(); !piece.atEnd(); ++piece)
                if (piece.fragment().text().startsWith(text))
                    return piece.fragment().charFormat().foreground().color();
        return QColor();
    };
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        QMTheme::instance().setForcedAppearance(appearance);
        EXPECT_EQ(colourOf(QStringLiteral("Privacy Notice")),
                  QMColor::resolve(QMColor::Token::accent, appearance));
        EXPECT_EQ(colourOf(QStringLiteral("Version 1.1")),
                  QMColor::resolve(QMColor::Token::textMuted, appearance));
    }
}

TEST_F(LegalLinksTest, LinksInsideADocumentStayInItsFolder)
{
    writeLegal(QStringLiteral("legal.css"), "p { color: #123456; }");
    writeLegal(QStringLiteral("terms.html"),
               "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"legal.css\">"
               "</head><body><p>Terms</p><p><a name=\"sec\"></a>Section</p>"
               "<img src=\"../secret.png\"></body></html>");
    writeLegal(QStringLiteral("privacy.html"), "<p>Privacy</p>");
    writeLegal(QStringLiteral("x.pdf"), "%PDF");
    writeLegal(QStringLiteral("TERMS.HTML"), "<p>Shouting</p>");
    writeFile(resources + QStringLiteral("/outside.html"), "<p>Outside</p>");
    writeFile(resources + QStringLiteral("/secret.png"), "not really a picture");
    const QUrl terms = QUrl::fromLocalFile(legal("terms.html"));
    LocalHTMLView view(terms, [this](const QUrl& url) { opened << url; });
    view.resize(400, 300);
    EXPECT_TRUE(view.toPlainText().startsWith("Terms"));

    const auto click = [&](const QString& href) {
        Q_EMIT view.anchorClicked(view.source().resolved(QUrl(href)));
    };
    const struct
    {
        const char* href;
        const char* shownAfter; // the start of the page shown afterwards
    } cases[] = {
        {"x.pdf", "Terms"},
        {"missing.html", "Terms"},
        {"TERMS.HTML", "Terms"},
        {"../outside.html", "Terms"},
        {"https://example.org/", "Terms"},
        {"#sec", "Terms"},
        {"privacy.html", "Privacy"},
        {"about:blank", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        click(QLatin1String(c.href));
        EXPECT_TRUE(view.toPlainText().startsWith(QLatin1String(c.shownAfter)))
            << view.toPlainText().toStdString();
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/")});

    // Resources load only from the documents' folder.
    EXPECT_TRUE(view.loadResource(QTextDocument::StyleSheetResource,
                                  QUrl::fromLocalFile(legal("legal.css")))
                    .isValid());
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource,
                                   QUrl::fromLocalFile(resources + "/secret.png"))
                     .isValid());
    EXPECT_FALSE(view.loadResource(QTextDocument::HtmlResource,
                                   QUrl::fromLocalFile(resources + "/outside.html"))
                     .isValid());
    EXPECT_FALSE(
        view.loadResource(QTextDocument::HtmlResource, QUrl("https://example.org/")).isValid());

    // A first page outside the rule is not shown at all.
    LocalHTMLView refused(QUrl::fromLocalFile(legal("TERMS.HTML")), {});
    EXPECT_TRUE(refused.toPlainText().isEmpty());
}

TEST_F(LegalLinksTest, SaveACopyWritesIntoTheChosenFolderAndShowsIt)
{
    writeLegal(QStringLiteral("terms.html"), "T");
    writeLegal(QStringLiteral("privacy.html"), "P");
    writeLegal(QStringLiteral("data.html"), "D");
    showLinks();
    const QString target = testRoot() + QStringLiteral("/chosen");
    QDir().mkpath(target);

    // Cancelled: nothing written, nothing shown.
    child(links, "legalLinks.saveCopy")->click();
    EXPECT_EQ(folderPanels,
              QStringList{"Choose where to save a copy of the Terms of Use, Privacy Notice and "
                          "Data details. | Save here"});
    EXPECT_TRUE(QDir(target).isEmpty());
    EXPECT_TRUE(revealed.isEmpty());

    folderAnswer = target;
    child(links, "legalLinks.saveCopy")->click();
    EXPECT_EQ(readFile(target + "/Quillmere Terms of Use 1.1.html"), "T");
    EXPECT_EQ(readFile(target + "/Quillmere Privacy Notice 1.1.html"), "P");
    EXPECT_EQ(readFile(target + "/Quillmere Data details 1.1.html"), "D");
    EXPECT_EQ(revealed, QStringList{target});

    // Shown even when no copy could be made.
    AppResources::setDirectoryForTesting(std::nullopt);
    const QString empty = testRoot() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    folderAnswer = empty;
    child(links, "legalLinks.saveCopy")->click();
    EXPECT_TRUE(QDir(empty).isEmpty());
    EXPECT_EQ(revealed, (QStringList{target, empty}));
}
