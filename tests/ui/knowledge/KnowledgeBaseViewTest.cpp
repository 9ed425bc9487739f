// The knowledge base screen on a real application model (knowledge base on the stand-in
// llama-server, documents and folders in a temporary data folder): pasted text, picked and
// dropped files and folders, import failures, folder rows, and what each document action does
// on disk. File panels and the file manager are answered by the test.

#include "ui/knowledge/KnowledgeBaseView.h"

#include "KnowledgeTestSupport.h"

#include "app/DocumentLibrary.h"
#include "support/Soon.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMText.h"
#include "ui/knowledge/AddDocumentCard.h"
#include "ui/knowledge/ConnectedFoldersCard.h"
#include "ui/knowledge/DocumentListModel.h"
#include "ui/knowledge/DocumentsList.h"
#include "ui/knowledge/DropZone.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>
#include <QToolButton>

using namespace quillmere;
using Action = DocumentRowDelegate::Action;

namespace {

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class KnowledgeBaseViewTest : public test::KnowledgeScreensFixture
{
protected:
    void SetUp() override
    {
        KnowledgeScreensFixture::SetUp();
        files = test::testRoot() + QStringLiteral("/files-%1").arg(counter);
        QDir(files).removeRecursively();
        QDir().mkpath(files);
        setNow(QDateTime(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc()));
    }

    KnowledgeBaseView* makeScreen()
    {
        AppServices services = this->services();
        services.chooseToOpen = [this](AppServices::OpenPanel panel) -> QCoro::Task<QList<QUrl>> {
            panels.append(panel);
            const QList<QUrl> answer = panelAnswer;
            co_return answer;
        };
        services.chooseSaveFile = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            proposedNames.append(name);
            const std::optional<QString> answer = saveAnswer;
            co_return answer;
        };
        services.revealInFileManager = [this](const QString& path) { revealed.append(path); };
        makeScreenModel(std::move(services));
        screen = new KnowledgeBaseView(*model);
        show(screen, {560, 900});
        return screen;
    }

    QString file(const QString& name, const QByteArray& content = "Some plain words.\n")
    {
        const QString path = files + "/" + name;
        test::writeFile(path, content);
        return path;
    }

    bool runEnded() const
    {
        return model->documentLibrary().importTotal() == 0 &&
               model->documentLibrary().processingDocumentNames().isEmpty();
    }

    // Adds pasted text through the model and waits for its document.
    KBDocument paste(const QString& name, const QString& text)
    {
        model->documentLibrary().setDocumentName(name);
        model->documentLibrary().setDocumentText(text);
        model->documentLibrary().ingestDocument();
        EXPECT_TRUE(
            test::waitUntil([&] { return !model->documentLibrary().isIngesting(); }, 30000));
        settle();
        return model->documentLibrary().knowledgeBaseDocuments().last();
    }

    DocumentsList* documentsList() const
    {
        return test::child<DocumentsList>(screen, "kbDocuments");
    }
    DocumentListModel* documentRows() const
    {
        return qobject_cast<DocumentListModel*>(documentsList()->view()->model());
    }
    QWidget* folderRow(const QUuid& id) const
    {
        return screen->findChild<QWidget*>(QStringLiteral("kbFolderRow/") +
                                           id.toString(QUuid::WithoutBraces));
    }

    // A document row's buttons, by their help texts, left to right.
    QStringList buttonsOf(const QUuid& id) const
    {
        DocumentListModel* rows = documentRows();
        const int row = rows->rowOf(id);
        if (row < 0)
            return {};
        const bool inFolder = rows->index(row).data(DocumentListModel::FolderRole).isValid();
        QStringList help;
        for (Action action : DocumentRowDelegate::actions(inFolder))
            help << DocumentRowDelegate::help(action);
        return help;
    }

    void press(const QUuid& id, const QString& help)
    {
        DocumentListModel* rows = documentRows();
        const bool inFolder =
            rows->index(rows->rowOf(id)).data(DocumentListModel::FolderRole).isValid();
        for (Action action : DocumentRowDelegate::actions(inFolder)) {
            if (DocumentRowDelegate::help(action) != help)
                continue;
            QListView* view = documentsList()->view();
            screen->ensureWidgetVisible(view);
            const QRect row = documentsList()->rowRect(id);
            const QRect button = DocumentRowDelegate::actionRect(row, inFolder, action);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
            settle();
            return;
        }
        ADD_FAILURE() << "no button " << help.toStdString();
    }

    QMConfirmDialog* alert(const QString& name) const
    {
        return screen->findChild<QMConfirmDialog*>(name);
    }

    static void drop(DropZone* zone, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &move);
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &dropEvent);
        EXPECT_TRUE(dropEvent.isAccepted());
    }

    static inline int counter = 0;
    QString files;
    KnowledgeBaseView* screen = nullptr;
    QList<AppServices::OpenPanel> panels;
    QList<QUrl> panelAnswer;
    QStringList proposedNames;
    std::optional<QString> saveAnswer;
    QStringList revealed;
};

TEST_F(KnowledgeBaseViewTest, PastedTextIsAddedUnderItsName)
{
    setReplies({QJsonObject{{"contains", "Quarterly"}, {"delayMs", 800}}});
    makeScreen();
    EXPECT_EQ(screen->windowTitle(), "Knowledge base");
    EXPECT_FALSE(shown("kbDocuments")); // nothing listed, nothing processing
    auto* name = child<QLineEdit>("kbDocumentName");
    auto* text = child<QPlainTextEdit>("kbDocumentText");
    auto* add = child<QMButton>("kbAddPasted");
    auto* choose = child<QMButton>("kbChooseFile");
    EXPECT_FALSE(add->isEnabled());

    // Only line breaks: the button is enabled, pressing it changes nothing.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(model->documentLibrary().documentText(), "\n\n");
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_FALSE(model->documentLibrary().isIngesting());
    EXPECT_EQ(text->toPlainText(), "\n\n");
    EXPECT_FALSE(model->documentLibrary().documentUploadError());
    text->clear();

    QTest::keyClicks(name, "Acme / Q3 review");
    QTest::keyClicks(text, "Quarterly numbers went up.");
    EXPECT_EQ(model->documentLibrary().documentName(), "Acme / Q3 review");
    EXPECT_EQ(model->documentLibrary().documentText(), "Quarterly numbers went up.");
    add->click();
    // While it is stored and indexed: both fields empty, the two buttons held, a processing
    // row and no progress card.
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(text->toPlainText(), "");
    EXPECT_EQ(add->text(), QStringLiteral("Ingesting\u2026"));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(choose->isEnabled());
    settle();
    EXPECT_TRUE(shown("kbDocuments"));
    EXPECT_TRUE(shown("kbProcessing/0"));
    EXPECT_EQ(child<QWidget>("kbProcessing/0")->findChild<QMText*>("kbProcessingName")->text(),
              "Acme / Q3 review");
    EXPECT_FALSE(shown("kbImportProgress"));
    EXPECT_TRUE(child<DropZone>("kbDropZone")->isEnabled());
    test::saveScreenshot(window.get(), "knowledge-base-ingesting");

    ASSERT_TRUE(test::waitUntil([&] { return !model->documentLibrary().isIngesting(); }, 30000));
    settle();
    ASSERT_EQ(model->documentLibrary().knowledgeBaseDocuments().size(), 1);
    const KBDocument document = model->documentLibrary().knowledgeBaseDocuments().first();
    EXPECT_EQ(document.name, "Acme / Q3 review");
    // The name with a slash still makes a file inside the document's own folder.
    EXPECT_EQ(QFileInfo(document.fileURL.toLocalFile())
                  .dir()
                  .dirName()
                  .compare(document.id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive),
              0);
    EXPECT_EQ(readFile(document.fileURL.toLocalFile()), "Quarterly numbers went up.");
    EXPECT_FALSE(shown("kbProcessing/0"));
    EXPECT_EQ(documentRows()->rowCount(), 1);
    EXPECT_EQ(add->text(), "Add pasted text");
    EXPECT_TRUE(choose->isEnabled());

    // A blank name: "Document " and the count plus one.
    QTest::keyClicks(name, "   ");
    QTest::keyClicks(text, "Second text.");
    add->click();
    ASSERT_TRUE(test::waitUntil([&] { return !model->documentLibrary().isIngesting(); }, 30000));
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments().last().name, "Document 2");
}

TEST_F(KnowledgeBaseViewTest, DroppedFilesAreQueuedAndFoldersConnected)
{
    makeScreen();
    const QString a = file("a.txt");
    QDir().mkpath(files + "/Vault");
    file("Vault/b.md", "# Notes\nMarkdown words.\n");
    auto* zone = child<DropZone>("kbDropZone");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(zone->isDropTargeted());
    EXPECT_EQ(zone->property("qmColor"), "accent");
    const QImage targeted = zone->grab().toImage();
    EXPECT_EQ(targeted.pixelColor(1, zone->height() / 2),
              QMTheme::color(zone, QMColor::Token::accent));
    test::saveScreenshot(window.get(), "knowledge-base-drop-targeted");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(zone->isDropTargeted());

    drop(zone, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(files + "/Vault"),
                QUrl("http://example.com/etc/passwd")});
    EXPECT_FALSE(zone->isDropTargeted());
    EXPECT_NE(zone->grab().toImage().pixelColor(1, zone->height() / 2),
              QMTheme::color(zone, QMColor::Token::accent));
    // Handed on after the drop, in order: the file queued, the folder connected.
    EXPECT_TRUE(model->documentLibrary().processingDocumentNames().isEmpty());
    settle();
    ASSERT_EQ(model->documentLibrary().connectedFolders().size(), 1);
    EXPECT_EQ(model->documentLibrary().connectedFolders().first().path, files + "/Vault");
    // The dropped files are copied in the background, so which of them is still queued at this
    // moment varies; what they become once the run ends is checked below.
    ASSERT_TRUE(test::waitUntil([&] { return runEnded(); }, 30000));
    QStringList names;
    for (const KBDocument& document : model->documentLibrary().knowledgeBaseDocuments())
        names << document.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"a.txt", "b.md"}));
    EXPECT_FALSE(model->documentLibrary().documentUploadError());
}

TEST_F(KnowledgeBaseViewTest, TheImporterPicksDocumentsOrOneFolder)
{
    makeScreen();
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    QDir().mkpath(files + "/One");
    QDir().mkpath(files + "/Two");

    panelAnswer = {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)};
    child<QMButton>("kbChooseFile")->click();
    settle();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_FALSE(panels[0].folder);
    EXPECT_EQ(panels[0].nameFilters.first(), "Documents (*.pdf *.rtf *.txt *.md *.docx *.doc)");
    // The picked files are queued once their copies in the store exist.
    const QStringList picked{"a.txt", "b.txt"};
    EXPECT_TRUE(test::waitUntil(
        [&] { return model->documentLibrary().processingDocumentNames() == picked; }, 10000))
        << model->documentLibrary().processingDocumentNames().join(", ").toStdString();
    EXPECT_FALSE(screen->isImporterPresented());

    panelAnswer = {QUrl::fromLocalFile(files + "/One"), QUrl::fromLocalFile(files + "/Two")};
    child<QMButton>("kbConnectFolder")->click();
    settle();
    ASSERT_EQ(panels.size(), 2);
    EXPECT_TRUE(panels[1].folder);
    ASSERT_EQ(model->documentLibrary().connectedFolders().size(), 1);
    EXPECT_EQ(model->documentLibrary().connectedFolders().first().path, files + "/One");

    // Cancelled: nothing happens, nothing is said.
    panelAnswer = {};
    child<QMButton>("kbChooseFile")->click();
    child<QMButton>("kbConnectFolder")->click();
    settle();
    EXPECT_EQ(panels.size(), 4);
    EXPECT_EQ(model->documentLibrary().connectedFolders().size(), 1);
    EXPECT_FALSE(model->documentLibrary().documentUploadError());
    ASSERT_TRUE(test::waitUntil([&] { return runEnded(); }, 30000));
}

TEST_F(KnowledgeBaseViewTest, ImportFailuresShowInTheBannerUntilDismissed)
{
    makeScreen();
    const QString image = file("photo.png", "\x89PNG\r\n");
    drop(child<DropZone>("kbDropZone"), {QUrl::fromLocalFile(image)});
    ASSERT_TRUE(test::waitUntil(
        [&] { return runEnded() && model->documentLibrary().documentUploadError(); }, 30000));
    settle();
    EXPECT_TRUE(shown("kbUploadError"));
    EXPECT_EQ(child<QMDegradedNotice>("kbUploadErrorNotice")->text(),
              "Couldn't import photo.png: not a supported file type.");
    test::saveScreenshot(window.get(), "knowledge-base-import-failure");
    auto* dismiss = child<QToolButton>("kbDismissError");
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    dismiss->click();
    EXPECT_FALSE(model->documentLibrary().documentUploadError());
    settle();
    EXPECT_FALSE(shown("kbUploadError"));
}

TEST_F(KnowledgeBaseViewTest, FolderRowsRevealAndDisconnect)
{
    makeScreen();
    EXPECT_TRUE(shown("kbConnectFolder"));
    EXPECT_FALSE(shown("kbICloudNote"));
    const QString vault = files + "/Vault";
    file("Vault/one.md", "# One\nFirst note.\n");
    const QString longName = QString(200, QLatin1Char('x'));
    QDir().mkpath(files + "/" + longName + "/Vault");
    file(longName + "/Vault/two.md", "# Two\nSecond note.\n");
    ASSERT_TRUE(model->documentLibrary().connectFolder(QUrl::fromLocalFile(vault)));
    ASSERT_TRUE(model->documentLibrary().connectFolder(
        QUrl::fromLocalFile(files + "/" + longName + "/Vault")));
    // The same folder, one inside it and one around it: refused without a word.
    for (const QString& path : {vault, vault + "/Sub", files})
        model->documentLibrary().connectFolder(QUrl::fromLocalFile(path));
    ASSERT_TRUE(test::waitUntil([&] { return runEnded(); }, 30000));
    settle();
    ASSERT_EQ(model->documentLibrary().connectedFolders().size(), 2);
    EXPECT_FALSE(model->documentLibrary().documentUploadError());

    const ConnectedFolder first = model->documentLibrary().connectedFolders().at(0);
    const ConnectedFolder second = model->documentLibrary().connectedFolders().at(1);
    QWidget* row = folderRow(first.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QMText*>("kbFolderName")->text(), "Vault");
    EXPECT_EQ(row->findChild<QWidget*>("kbFolderCount")->toolTip(),
              QStringLiteral("1 document \u00b7 ") + vault);
    // Two folders of one name, told apart by their paths; the long one elided in the middle.
    QWidget* longRow = folderRow(second.id);
    EXPECT_EQ(longRow->findChild<QMText*>("kbFolderName")->text(), "Vault");
    const QString elided =
        longRow->findChild<QWidget*>("kbFolderCount")->property("shownText").toString();
    EXPECT_TRUE(elided.startsWith(QStringLiteral("1 document \u00b7 "))) << elided.toStdString();
    EXPECT_TRUE(elided.endsWith("/Vault")) << elided.toStdString();
    EXPECT_TRUE(elided.contains(QChar(0x2026)));
    test::saveScreenshot(window.get(), "knowledge-base-folders");

    // The folder's document: "in Vault", View contents and Show in file manager only.
    const KBDocument folderDocument = [&] {
        for (const KBDocument& d : model->documentLibrary().knowledgeBaseDocuments())
            if (d.name == "one.md")
                return d;
        return KBDocument();
    }();
    EXPECT_EQ(buttonsOf(folderDocument.id), QStringList({"View contents", "Show in file manager"}));
    press(folderDocument.id, "Show in file manager");
    EXPECT_EQ(revealed, QStringList{folderDocument.fileURL.toLocalFile()});

    row->findChildren<QToolButton*>().at(0)->click(); // Show in file manager
    EXPECT_EQ(revealed.last(), vault);

    // Disconnect asks first; Cancel keeps the folder.
    auto* unlink = row->findChildren<QToolButton*>().at(1);
    EXPECT_EQ(unlink->toolTip(), "Disconnect");
    unlink->click();
    QMConfirmDialog* dialog = alert("kbDisconnectAlert");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), R"(Disconnect "Vault"?)");
    ASSERT_TRUE(dialog->button("Cancel") && dialog->button("Disconnect"));
    EXPECT_EQ(dialog->role(dialog->button("Cancel")), QMConfirmDialog::Role::cancel);
    EXPECT_EQ(dialog->role(dialog->button("Disconnect")), QMConfirmDialog::Role::destructive);
    ASSERT_TRUE(screen->disconnectingFolder());
    dialog->button("Cancel")->click();
    settle();
    EXPECT_FALSE(screen->disconnectingFolder());
    EXPECT_EQ(model->documentLibrary().connectedFolders().size(), 2);

    unlink->click();
    alert("kbDisconnectAlert")->button("Disconnect")->click();
    settle();
    ASSERT_EQ(model->documentLibrary().connectedFolders().size(), 1);
    EXPECT_FALSE(folderRow(first.id));
    for (const KBDocument& d : model->documentLibrary().knowledgeBaseDocuments())
        EXPECT_NE(d.name, "one.md");
    EXPECT_TRUE(QFile::exists(vault + "/one.md"));
}

TEST_F(KnowledgeBaseViewTest, LongContentsArriveWholeAndPlainOnceLaidOut)
{
    makeScreen();
    // Far more than goes into the editor at once: the rest follows a piece at a time.
    const QString line = QStringLiteral("<b>Line</b> of a long extracted document.\n");
    const QString text = line.repeated(4000);
    const KBDocument large{QUuid::createUuid(), QStringLiteral("Long.pdf"), now(), {}, text};
    QDialog* sheet = KnowledgeBaseView::makeContentsSheet(large, screen);
    sheet->show();
    auto* editor = sheet->findChild<QPlainTextEdit*>("kbContentsText");
    ASSERT_TRUE(test::waitUntil([&] { return editor->toPlainText() == text; }, 30000));
    EXPECT_EQ(editor->document()->blockCount(), 4001);
    EXPECT_EQ(editor->document()->defaultFont(), editor->font());
    EXPECT_TRUE(editor->isReadOnly());
    test::saveScreenshot(sheet, "knowledge-base-long-contents");
    sheet->close();

    // Closed before all of its text is in: the pieces still to come are dropped.
    delete KnowledgeBaseView::makeContentsSheet(large, screen);
    settle();
}

TEST_F(KnowledgeBaseViewTest, StoredDocumentsRenameViewDownloadAndDelete)
{
    makeScreen();
    const KBDocument first =
        paste(R"(Price "list")", "<b>Prices</b> are 40 euros per seat.\nSecond line.");
    setNow(now().addDays(3));
    const KBDocument second = paste("Seats", "Ten seats in every plan.");
    DocumentListModel* rows = documentRows();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->row(0).name, "Seats"); // newest first
    EXPECT_EQ(rows->row(0).when, "now");
    EXPECT_EQ(rows->row(1).when, "3 days ago");
    EXPECT_EQ(buttonsOf(first.id), QStringList({"Rename", "View contents", "Download", "Delete"}));
    test::saveScreenshot(window.get(), "knowledge-base-documents");

    // View contents: the copy taken when opened, shown as plain text.
    press(first.id, "View contents");
    auto* sheet = screen->findChild<QDialog*>("kbContentsSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(480, 480));
    EXPECT_EQ(sheet->findChild<QMText*>("kbContentsName")->text(), R"(Price "list")");
    EXPECT_TRUE(
        sheet->findChild<QMText*>("kbContentsAdded")->text().startsWith("Added Mar 15, 2026"));
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>("kbContentsText")->toPlainText(),
              first.extractedText);
    EXPECT_TRUE(first.extractedText.contains("<b>Prices</b>"));
    test::saveScreenshot(sheet, "knowledge-base-contents");
    sheet->findChild<QToolButton*>("kbContentsClose")->click();
    settle();
    EXPECT_FALSE(screen->viewingDocument());

    // Rename: opens with the name; spaces only disable the button, Return then changes nothing.
    press(first.id, "Rename");
    auto* popover = screen->findChild<QFrame*>("kbRenamePopover");
    ASSERT_TRUE(popover);
    auto* field = popover->findChild<QLineEdit*>("kbRenameField");
    EXPECT_EQ(field->text(), R"(Price "list")");
    field->setText("   ");
    EXPECT_FALSE(popover->findChild<QMButton*>("kbRenameConfirm")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(screen->renamingDocument());
    EXPECT_EQ(rows->row(1).name, R"(Price "list")");

    press(first.id, "Rename");
    popover = screen->findChild<QFrame*>("kbRenamePopover");
    ASSERT_TRUE(popover);
    field = popover->findChild<QLineEdit*>("kbRenameField");
    field->setText("  Price list  ");
    popover->findChild<QMButton*>("kbRenameConfirm")->click();
    settle();
    EXPECT_EQ(rows->row(1).name, "Price list");
    EXPECT_TRUE(readFile(QFileInfo(first.fileURL.toLocalFile()).absolutePath() + "/metadata.json")
                    .contains("Price list"));

    // Download copies the stored file where the save panel says.
    saveAnswer = files + "/copy.txt";
    press(first.id, "Download");
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(files + "/copy.txt"); }));
    EXPECT_EQ(proposedNames.last(), QFileInfo(first.fileURL.toLocalFile()).fileName());
    EXPECT_EQ(readFile(files + "/copy.txt"), readFile(first.fileURL.toLocalFile()));

    // Delete asks; Escape and Cancel keep the document; Delete removes it and its stored copy.
    press(second.id, "Delete");
    QMConfirmDialog* dialog = alert("kbDeleteAlert");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), R"(Delete "Seats"?)");
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(screen->deletingDocument());
    press(second.id, "Delete");
    alert("kbDeleteAlert")->button("Cancel")->click();
    settle();
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments().size(), 2);
    press(second.id, "Delete");
    alert("kbDeleteAlert")->button("Delete")->click();
    settle();
    ASSERT_EQ(model->documentLibrary().knowledgeBaseDocuments().size(), 1);
    EXPECT_EQ(rows->rowCount(), 1);
    EXPECT_FALSE(QFile::exists(second.fileURL.toLocalFile()));
    EXPECT_TRUE(QFile::exists(first.fileURL.toLocalFile()));
}

TEST_F(KnowledgeBaseViewTest, TheImportRunShowsItsProgressAndPauses)
{
    setReplies({QJsonObject{{"contains", "Held"}, {"delayMs", 1500}}});
    makeScreen();
    drop(child<DropZone>("kbDropZone"), {QUrl::fromLocalFile(file("held.txt", "Held words.\n"))});
    ASSERT_TRUE(test::waitUntil([&] { return model->documentLibrary().importTotal() == 1; }));
    settle();
    EXPECT_TRUE(shown("kbImportProgress"));
    EXPECT_EQ(child<QMText>("kbImportProgressText")->text(), "Importing 0 of 1");
    EXPECT_EQ(child<QProgressBar>("kbImportProgressBar")->value(), 0);
    EXPECT_EQ(child<QProgressBar>("kbImportProgressBar")->maximum(), 1);
    EXPECT_EQ(child<QMText>("kbImportNote")->text(),
              "You can keep using Quillmere while this runs.");
    auto* pause = child<QMButton>("kbImportPauseResume");
    EXPECT_EQ(pause->text(), "Pause");
    pause->click();
    settle();
    EXPECT_TRUE(model->documentLibrary().importPaused());
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_EQ(child<QMText>("kbImportNote")->text(), "Paused.");
    test::saveScreenshot(window.get(), "knowledge-base-import-paused");
    pause->click();
    EXPECT_FALSE(model->documentLibrary().importPaused());
    ASSERT_TRUE(test::waitUntil([&] { return runEnded(); }, 30000));
    settle();
    EXPECT_FALSE(shown("kbImportProgress"));
    EXPECT_EQ(documentRows()->rowCount(), 1);
}

} // namespace

TEST_F(KnowledgeBaseViewTest, TheListKeepsItsOrderAcrossARestartAndItsDatesMoveOn)
{
    const QDateTime start = now();
    makeScreen();
    const auto listed = [this](int role) {
        QStringList texts;
        DocumentListModel* rows = documentRows();
        for (int i = 0; i < rows->rowCount(); ++i)
            texts << rows->index(i).data(role).toString();
        return texts;
    };
    // One pick of three, then a pasted text.
    panelAnswer = {QUrl::fromLocalFile(file("Zeta.txt")), QUrl::fromLocalFile(file("Alpha.txt")),
                   QUrl::fromLocalFile(file("Mid.txt"))};
    child<QMButton>("kbChooseFile")->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return model->documentLibrary().knowledgeBaseDocuments().size() == 3; }, 30000));
    setNow(start.addSecs(1));
    paste("Notes", "Some pasted words.");
    ASSERT_TRUE(test::waitUntil([&] { return runEnded(); }, 30000));
    settle();
    const QStringList before = listed(Qt::DisplayRole);
    // Newest first: the later of the pick counts as added later.
    EXPECT_EQ(before, (QStringList{"Notes", "Mid.txt", "Alpha.txt", "Zeta.txt"}));

    // A new start imports the stored documents again: the same order.
    window.reset();
    test::quit(*model);
    model.reset();
    makeScreen();
    model->documentLibrary().loadPersistedKnowledgeBaseDocuments();
    ASSERT_TRUE(test::waitUntil(
        [&] { return model->documentLibrary().knowledgeBaseDocuments().size() == 4 && runEnded(); },
        30000));
    settle();
    EXPECT_EQ(listed(Qt::DisplayRole), before);
    for (const KBDocument& document : model->documentLibrary().knowledgeBaseDocuments())
        EXPECT_LE(std::abs(document.addedAt.msecsTo(start)), 1000) << "added at the model's clock";

    // The dates move on while the screen is shown, with no change to the documents.
    const QStringList when = listed(DocumentListModel::WhenRole);
    documentsList()->setDateRefreshInterval(std::chrono::milliseconds(20));
    setNow(start.addSecs(150));
    EXPECT_SOON(listed(DocumentListModel::WhenRole) != when);
    EXPECT_EQ(listed(DocumentListModel::WhenRole).first(), "2 minutes ago");
    test::saveScreenshot(window.get(), "knowledge-base-after-restart");
}
