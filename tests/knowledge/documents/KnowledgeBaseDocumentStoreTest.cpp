/*
 * Runs the document store on a real folder tree below the test's app data root and checks what it
 * writes, what it reads back and what it passes over. A document is a folder named by its UUID,
 * with the stored file beside a metadata.json that holds the display name and the time of adding.
 * Tests either save through the store or lay out files by hand, then look at the result through
 * loadPersistedDocuments or straight on disk. They share one root, so the fixture empties it
 * before each test.
 */
#include "knowledge/documents/KnowledgeBaseDocumentStore.h"

#include "records/JsonConventions.h"
#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quillmere;
namespace Store = quillmere::KnowledgeBaseDocumentStore;

namespace {

// Uses EXPECT because an ASSERT can't be used in a function that returns a value. A file that
// can't be opened records a failure and yields empty bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Reads the file directly instead of through the loader, so a mistake made alike in writing and
// loading would still show.
QJsonObject metadataOf(const QUuid& id)
{
    return Json::parseObject(readAll(Store::documentDir(id) + QStringLiteral("/metadata.json")));
}

std::optional<Store::PersistedDocument> loaded(const QUuid& id)
{
    // Loads from disk again on each call, so a test sees the state after its latest change.
    for (const auto& document : Store::loadPersistedDocuments()) {
        if (document.id == id)
            return document;
    }
    return std::nullopt;
}

class DocumentStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& document : Store::loadPersistedDocuments())
            Store::remove(document.id);
        // Folders that hold no document are not listed by the loader, so the loop above leaves
        // them behind. Removing the whole tree takes those as well.
        QDir(Store::rootDir()).removeRecursively();
        QDir().mkpath(Store::rootDir());
    }
};

} // namespace

TEST_F(DocumentStoreTest, RootIsInTheAppDataFolder)
{
    EXPECT_EQ(Store::rootDir(), test::appDataRoot() + QStringLiteral("/knowledge-base-documents"));
}

TEST_F(DocumentStoreTest, PastedTextIsStoredWithItsName)
{
    // Only the file name is altered to fit a folder: "Acme / Q3" becomes "Acme - Q3.txt" while the
    // metadata keeps the slash. An empty name and ".." both fall back to pasted-text.txt, but only
    // the empty one changes its display name too.
    const struct
    {
        const char* why;
        QString name;
        QString fileName;
        QString displayName;
    } cases[] = {
        {"empty name", QString(), QStringLiteral("pasted-text.txt"), QStringLiteral("pasted-text")},
        {"plain name", QStringLiteral("Pricing"), QStringLiteral("Pricing.txt"),
         QStringLiteral("Pricing")},
        {"a slash stays in the display name only", QStringLiteral("Acme / Q3"),
         QStringLiteral("Acme - Q3.txt"), QStringLiteral("Acme / Q3")},
        {"a climb out of the folder stays inside", QStringLiteral("../../escape"),
         QStringLiteral("..-..-escape.txt"), QStringLiteral("../../escape")},
        {"dot dot", QStringLiteral(".."), QStringLiteral("pasted-text.txt"), QStringLiteral("..")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QUuid id = QUuid::createUuid();
        const double before = Json::now();
        const QString path = Store::persistPastedText(QStringLiteral("Our prices"), c.name, id);
        EXPECT_EQ(path, Store::documentDir(id) + QLatin1Char('/') + c.fileName);
        EXPECT_EQ(readAll(path), QByteArray("Our prices"));
        // Hidden files are counted as well, so exactly two means the text and metadata.json, with
        // no temporary file left beside them.
        EXPECT_EQ(QDir(Store::documentDir(id)).entryList(QDir::Files | QDir::Hidden).size(), 2);
        const QJsonObject metadata = metadataOf(id);
        EXPECT_EQ(metadata.value(QStringLiteral("name")).toString(), c.displayName);
        // The slack of 1 tolerates a stored time slightly below the one taken before the save.
        EXPECT_GE(metadata.value(QStringLiteral("addedAt")).toDouble(), before - 1);
        const auto document = loaded(id);
        // Must be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(document);
        EXPECT_EQ(document->name, c.displayName);
        EXPECT_EQ(document->fileURL, QUrl::fromLocalFile(path));
    }
    // Nothing was written beside the document folders.
    for (const QString& entry :
         QDir(Store::rootDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_TRUE(Json::parseUuid(entry).has_value()) << entry.toStdString();
    // Two levels up from a document's folder is the app data root, so this is where "../../escape"
    // would have landed if its slashes had been kept.
    EXPECT_FALSE(QFile::exists(test::appDataRoot() + QStringLiteral("/escape.txt")));
}

TEST_F(DocumentStoreTest, OverlongPastedNameIsCutToAFileName)
{
    const QString name = QString(300, QChar(0x00E9)); // two UTF-8 bytes each
    const QUuid id = QUuid::createUuid();
    const QString path = Store::persistPastedText(QStringLiteral("x"), name, id);
    // The limit is in bytes, not characters. The 300 letters take 600 bytes, so the name has to be
    // cut, and the extension counts towards the 255 too.
    EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
    // The cut touches only the file on disk; the full name comes back from the metadata.
    EXPECT_EQ(loaded(id)->name, name);
}

TEST_F(DocumentStoreTest, UploadKeepsTheFileName)
{
    const QString source = test::testRoot() + QStringLiteral("/picked/Terms.pdf");
    test::writeFile(source, "%PDF-1.4 terms");
    const QUuid id = QUuid::createUuid();
    const QString copy = Store::persistUploadedFile(source, id);
    EXPECT_EQ(copy, Store::documentDir(id) + QStringLiteral("/Terms.pdf"));
    EXPECT_EQ(readAll(copy), QByteArray("%PDF-1.4 terms"));
    EXPECT_EQ(metadataOf(id).value(QStringLiteral("name")).toString(), QStringLiteral("Terms.pdf"));
    // The upload is a copy, so the picked file must still be in its place.
    EXPECT_TRUE(QFile::exists(source));

    EXPECT_THROW(
        Store::persistUploadedFile(source + QStringLiteral(".missing"), QUuid::createUuid()),
        Store::StoreError);
}

TEST_F(DocumentStoreTest, LoadingFindsOnlyDocumentFolders)
{
    const QString root = Store::rootDir();
    const QUuid noMetadata = QUuid::createUuid();
    // Without metadata the document is still found: its name comes from the file and its time of
    // adding from the file's modification time.
    test::writeFile(Store::documentDir(noMetadata) + QStringLiteral("/Notes.txt"), "n");
    const QDateTime modified =
        QFileInfo(Store::documentDir(noMetadata) + QStringLiteral("/Notes.txt")).lastModified();

    // The reverse case: metadata with no stored file beside it is not a document.
    const QUuid onlyMetadata = QUuid::createUuid();
    QDir().mkpath(Store::documentDir(onlyMetadata));
    Store::writeMetadata(onlyMetadata, {QStringLiteral("Ghost"), 10});

    // The name is a number instead of a string, so the file name is used in its place.
    const QUuid badMetadata = QUuid::createUuid();
    test::writeFile(Store::documentDir(badMetadata) + QStringLiteral("/Deck.md"), "d");
    test::writeFile(Store::documentDir(badMetadata) + QStringLiteral("/metadata.json"),
                    R"({"name": 5, "addedAt": 1})");

    // The folder name is made lower case by hand, and must still be read as the same id.
    const QUuid lowerCase = QUuid::createUuid();
    test::writeFile(root + QLatin1Char('/') + Json::fromUuid(lowerCase).toLower() +
                        QStringLiteral("/a.txt"),
                    "a");

    const QUuid named = QUuid::createUuid();
    test::writeFile(Store::documentDir(named) + QStringLiteral("/b.txt"), "b");
    Store::writeMetadata(named, {QStringLiteral("Renamed"), 123.5});

    // None of the next three entries counts: a folder whose name is no UUID, one with braces
    // around the UUID, and a plain file with a valid UUID for a name.
    test::writeFile(root + QStringLiteral("/not-a-uuid/c.txt"), "c");
    test::writeFile(root + QLatin1Char('/') + QLatin1Char('{') +
                        Json::fromUuid(QUuid::createUuid()) + QStringLiteral("}/d.txt"),
                    "d");
    test::writeFile(root + QLatin1Char('/') + Json::fromUuid(QUuid::createUuid()), "a plain file");

    const auto documents = Store::loadPersistedDocuments();
    // The four are noMetadata, badMetadata, lowerCase and named.
    EXPECT_EQ(documents.size(), 4);
    EXPECT_EQ(loaded(noMetadata)->name, QStringLiteral("Notes.txt"));
    EXPECT_EQ(loaded(noMetadata)->addedAt, modified);
    EXPECT_FALSE(loaded(onlyMetadata));
    EXPECT_EQ(loaded(badMetadata)->name, QStringLiteral("Deck.md"));
    ASSERT_TRUE(loaded(lowerCase));
    EXPECT_EQ(loaded(named)->name, QStringLiteral("Renamed"));
    EXPECT_EQ(loaded(named)->addedAt, Json::toDateTime(123.5));
}

TEST_F(DocumentStoreTest, ARenameCutShortKeepsTheOldName)
{
    const QUuid id = QUuid::createUuid();
    Store::persistPastedText(QStringLiteral("text"), QStringLiteral("Pricing notes"), id);
    {
        // The disk fills up while the new name is written.
        test::FileSizeLimit limit(20);
        // The new name alone has 34 characters, more than the limit of 20, so the new metadata
        // can't be written whole. The call must also return without throwing, since an exception
        // would fail the test.
        Store::writeMetadata(id, {QStringLiteral("Pricing notes for the spring offer"), 1});
    }
    // The limit object is gone by now, so only the interrupted write ran under it.
    ASSERT_TRUE(loaded(id));
    EXPECT_EQ(loaded(id)->name, QStringLiteral("Pricing notes"));
}

TEST_F(DocumentStoreTest, DeleteRemovesTheFolder)
{
    const QUuid id = QUuid::createUuid();
    Store::persistPastedText(QStringLiteral("t"), QStringLiteral("Doc"), id);
    ASSERT_TRUE(loaded(id));
    Store::remove(id);
    EXPECT_FALSE(loaded(id));
    EXPECT_FALSE(QFileInfo::exists(Store::documentDir(id)));
    Store::remove(QUuid::createUuid()); // no folder: nothing happens
    // Removing an id that has no folder must leave the root itself in place.
    EXPECT_TRUE(QFileInfo(Store::rootDir()).isDir());
}

// Whatever else lies in a document's folder, the stored file is the document: hidden files and
// what an interrupted save or copy leaves behind are never taken for it, even sorted first.
TEST_F(DocumentStoreTest, LoadingSkipsHiddenFilesAndWriteLeftovers)
{
    // The leftovers have the shapes Qt uses for temporary files: "qt_temp." plus six characters
    // from a copy, or the full name plus a dot and six characters from a save. The ".plan.txt"
    // cases show that a leading dot alone doesn't rule a file out: pasted text may be named that
    // way, and stays the document even when a rename to "Plan" means the metadata no longer points
    // to it.
    const struct
    {
        const char* why;
        QStringList files; // the first is the document
        const char* metadataName;
    } cases[] = {
        {"hidden file first", {"notes.txt", ".DS_Store", ".~lock.notes.txt#"}, nullptr},
        {"copy leftover first", {"report.pdf", "qt_temp.Ab12Cd"}, "report.pdf"},
        {"save leftover first", {"Zeta.txt", "Alpha.txt.x9Y8z7"}, nullptr},
        {"metadata names the file", {"pasted-text.txt", "Extra.md"}, "pasted-text"},
        {"renamed pasted text", {"My notes.txt", "Agenda.txt.A1b2C3"}, "My notes"},
        {"pasted text named with a leading dot", {".plan.txt", ".DS_Store"}, ".plan"},
        {"and renamed since", {".plan.txt", ".DS_Store"}, "Plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QUuid id = QUuid::createUuid();
        for (const QString& name : c.files)
            test::writeFile(Store::documentDir(id) + QLatin1Char('/') + name, "x");
        // A null name leaves metadata.json out, so the loader has only the file names to go by.
        if (c.metadataName)
            Store::writeMetadata(id, {QString::fromUtf8(c.metadataName), 1});
        const auto document = loaded(id);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->fileURL.toLocalFile(),
                  Store::documentDir(id) + QLatin1Char('/') + c.files.first());
    }

    // A folder holding nothing but such files holds no document.
    const QUuid empty = QUuid::createUuid();
    test::writeFile(Store::documentDir(empty) + QStringLiteral("/.hidden"), "x");
    test::writeFile(Store::documentDir(empty) + QStringLiteral("/pasted-text.txt.Qw3rTy"), "x");
    // With metadata present, the folder can only be passed over for want of a real file.
    Store::writeMetadata(empty, {QStringLiteral("pasted-text"), 1});
    EXPECT_FALSE(loaded(empty));
}
