/*
 * Runs the connected folder store against real files: which ones a listing admits, how a scan
 * compares the disk with what the folder remembers, and how the list of folders is saved and read
 * back. A scan reports the differences and also updates the folder it is given, so the second and
 * third scans build on the state the one before left behind. The folders listed and scanned are
 * temporary, but the saved list has one fixed path that several tests use, so each of these writes
 * or removes that file before it reads it.
 */
#include "knowledge/documents/ConnectedFolderStore.h"
#include "records/JsonConventions.h"
#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <utime.h>

using namespace quillmere;

namespace {

// Sets the date outright, so a test can keep it equal or move it without waiting for the clock.
// utime takes whole seconds. The ASSERT leaves only this helper, not the test that called it.
void setModified(const QString& path, qint64 unixSeconds)
{
    utimbuf times{unixSeconds, unixSeconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// The keys are not sorted here: the expected lists rely on the container giving them in ascending
// order.
QStringList keys(const ConnectedFolderStore::Listing& listing)
{
    return listing.files.keys();
}

QStringList paths(const QList<FolderChanges::Item>& items)
{
    QStringList list;
    for (const auto& item : items)
        list.append(item.relativePath);
    // Sorted so that the checks do not depend on the order in which a scan reports its items.
    list.sort();
    return list;
}

} // namespace

TEST(ConnectedFolderStore, ListsOnlySupportedVisibleDocuments)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The extension counts in either case, as deck.PDF shows. A folder named like a document is
    // still entered (memo.txt/inside.txt), but an .rtfd folder, node_modules and hidden folders
    // are not. Of the two .icloud placeholders only the one standing for a pdf counts as a pending
    // download, as png is not supported.
    for (const char* name :
         {"notes.md", "deck.PDF", "image.png", ".hidden.md", "sub/deeper/plan.docx",
          ".git/readme.md", ".obsidian/a.md", ".trash/b.md", "node_modules/c.md", ".private/d.md",
          "Report.rtfd/TXT.rtf", "memo.txt/inside.txt", ".deck2.pdf.icloud", ".photo.png.icloud"})
        test::writeFile(root + "/" + name, "text");
    // A directory is never listed, whatever its name; a link to a folder is never followed.
    QDir().mkpath(root + "/folder.md");
    // Following this link would lead back to the root and round again without end. The link to a
    // file on the next line is listed under its own path.
    QFile::link(root, root + "/sub/loop");
    QFile::link(root + "/notes.md", root + "/sub/alias.md");

    // The slash at the end must not leak into the result: the relative keys and the URL below come
    // out as without it.
    const auto listing = ConnectedFolderStore::listFiles(root + "/");
    EXPECT_EQ(keys(listing), (QStringList{"deck.PDF", "memo.txt/inside.txt", "notes.md",
                                          "sub/alias.md", "sub/deeper/plan.docx"}));
    EXPECT_EQ(listing.pendingDownloads, 1);
    const auto& notes = listing.files.value("notes.md");
    EXPECT_EQ(notes.url, QUrl::fromLocalFile(root + "/notes.md"));
    EXPECT_EQ(notes.size, 4);
    EXPECT_EQ(notes.modified, Json::fromDateTime(QFileInfo(root + "/notes.md").lastModified()));

    // A folder that does not exist lists as empty instead of failing, which the scan of a vanished
    // folder also shows further down.
    EXPECT_TRUE(ConnectedFolderStore::listFiles(root + "/missing").files.isEmpty());
}

TEST(ConnectedFolderStore, ListsOnlyRegularFilesInsideTheFolder)
{
    QTemporaryDir dir;
    // The listed folder is one level down, so that secret.txt can lie beside it, outside the
    // folder but within the temporary directory.
    const QString root = dir.path() + "/folder";
    test::writeFile(root + "/notes.md", "text");
    test::writeFile(dir.path() + "/secret.txt", "outside the folder");
    ASSERT_TRUE(QFile::link(root + "/notes.md", root + "/inside.md"));
    ASSERT_TRUE(QFile::link(dir.path() + "/secret.txt", root + "/secret.txt"));
    // This target passes through the folder's own name and still ends outside it, so only the
    // resolved path tells where it leads.
    ASSERT_TRUE(QFile::link("../folder/../secret.txt", root + "/relative.txt"));
    // Reading this device never reaches an end, and opening the pipe below for reading would block
    // until something writes to it; neither may be listed as a document.
    ASSERT_TRUE(QFile::link("/dev/zero", root + "/zero.txt"));
    ASSERT_TRUE(QFile::link(root + "/gone.md", root + "/dangling.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0600), 0);

    EXPECT_EQ(keys(ConnectedFolderStore::listFiles(root)), (QStringList{"inside.md", "notes.md"}));
}

TEST(ConnectedFolderStore, ScanReportsAddedModifiedUnchangedAndRemoved)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    test::writeFile(root + "/a.md", "one");
    test::writeFile(root + "/b.md", "two");
    test::writeFile(root + "/c.md", "three");
    test::writeFile(root + "/sub/d.txt", "four");
    setModified(root + "/a.md", 1700000000);
    setModified(root + "/b.md", 1700000000);

    // The folder starts with no remembered files, so the first scan reports everything as added
    // and fills folder.files.
    ConnectedFolder folder;
    folder.path = root;
    auto first = ConnectedFolderStore::scan(folder);
    EXPECT_EQ(paths(first.added), (QStringList{"a.md", "b.md", "c.md", "sub/d.txt"}));
    EXPECT_TRUE(first.modified.isEmpty() && first.unchanged.isEmpty() && first.removed.isEmpty());
    // A copy, because the next scan changes folder.files and the checks compare against the ids
    // from before.
    const auto ids = folder.files;

    // Same date, other size; touched only; renamed; untouched.
    test::writeFile(root + "/a.md", "ONE!");
    // With the date put back only the size differs, 4 bytes against 3. For b.md it is the reverse:
    // same content, a date 100 seconds later. Either difference alone is enough to report a file
    // as modified.
    setModified(root + "/a.md", 1700000000);
    setModified(root + "/b.md", 1700000100);
    QFile::rename(root + "/c.md", root + "/renamed.md");

    auto second = ConnectedFolderStore::scan(folder);
    EXPECT_EQ(paths(second.modified), (QStringList{"a.md", "b.md"}));
    EXPECT_EQ(paths(second.unchanged), QStringList{"sub/d.txt"});
    EXPECT_EQ(paths(second.added), QStringList{"renamed.md"});
    // A rename is not recognised as such: the old path is removed with its id, and the new path is
    // added under a fresh one. A modified file keeps its id.
    EXPECT_EQ(second.removed, QList<QUuid>{ids.value("c.md").documentID});
    EXPECT_EQ(folder.files.value("a.md").documentID, ids.value("a.md").documentID);
    EXPECT_EQ(folder.files.value("a.md").size, 4);
    EXPECT_NE(folder.files.value("renamed.md").documentID, ids.value("c.md").documentID);

    // A saved and reloaded folder compares equal to the disk: dates survive the JSON exactly.
    ConnectedFolderStore::save({folder});
    auto reloaded = ConnectedFolderStore::load();
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_EQ(reloaded.first(), folder);
    auto third = ConnectedFolderStore::scan(reloaded.first());
    // The dates of renamed.md and sub/d.txt come from the file system and may hold fractions of a
    // second, so a date rounded in the JSON would show up here as a modified file.
    EXPECT_EQ(third.unchanged.size(), 4);
    EXPECT_TRUE(third.added.isEmpty() && third.modified.isEmpty() && third.removed.isEmpty());

    // A folder that is gone reports every file removed.
    dir.remove();
    auto gone = ConnectedFolderStore::scan(reloaded.first());
    EXPECT_EQ(gone.removed.size(), 4);
    EXPECT_TRUE(reloaded.first().files.isEmpty());
}

TEST(ConnectedFolderStore, SavedListFileFormat)
{
    ConnectedFolder folder;
    folder.id = *Json::parseUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    folder.path = "/home/me/Notes";
    // The fractions .5 and .25 are exact in binary, so the expected text needs no rounding.
    folder.addedAt = 725760000.5;
    folder.files.insert("sub/a.md",
                        {*Json::parseUuid(QStringLiteral("00000000-0000-0000-0000-0000000000AB")),
                         725760001.25, 42});
    ConnectedFolderStore::save({folder});

    QFile file(ConnectedFolderStore::fileURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: no white space, keys in alphabetical order, ids in capitals without
    // braces, and large numbers written out without an exponent.
    EXPECT_EQ(
        file.readAll(),
        QByteArray(R"([{"addedAt":725760000.5,"files":{"sub/a.md":{"documentID":)"
                   R"("00000000-0000-0000-0000-0000000000AB","modified":725760001.25,"size":42}},)"
                   R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/home/me/Notes"}])"));
}

TEST(ConnectedFolderStore, BrokenSavedListsReadAsEmpty)
{
    // Each row must make the whole list read as empty. A size of 1.5 is refused rather than
    // rounded, and an id in braces is refused although QUuid itself would parse it.
    const struct
    {
        const char* why;
        const char* json;
    } cases[] = {
        {"not JSON", "[{"},
        {"an object", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})"},
        {"files missing",
         R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/x","addedAt":1}])"},
        {"size not an integer",
         R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/x","addedAt":1,)"
         R"("files":{"a.md":{"documentID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","modified":1,"size":1.5}}}])"},
        {"braced id",
         R"([{"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}","path":"/x","addedAt":1,"files":{}}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QFile file(ConnectedFolderStore::fileURL());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.json);
        // Closing flushes the text to disk before load opens the same path.
        file.close();
        EXPECT_TRUE(ConnectedFolderStore::load().isEmpty());
    }
    QFile::remove(ConnectedFolderStore::fileURL());
    EXPECT_TRUE(ConnectedFolderStore::load().isEmpty());
}

// What could not be read is kept beside the new list, not replaced by it; a readable list is
// simply replaced.
TEST(ConnectedFolderStore, UnreadableSavedListIsSetAsideAtTheNextSave)
{
    const QString path = ConnectedFolderStore::fileURL();
    const QString dir = QFileInfo(path).path();
    // QDir::System is needed for the dangling link, which QDir otherwise leaves out of a listing.
    // The lambda reads the directory anew on each call.
    const auto asideFiles = [&] {
        return QDir(dir).entryList({QFileInfo(path).fileName() + ".unreadable-*"},
                                   QDir::Files | QDir::System | QDir::Hidden);
    };
    ConnectedFolder folder;
    folder.path = "/home/me/Notes";
    folder.addedAt = 725760000;

    // The files are made by functions called inside the loop, since all three cases use the same
    // path and would overwrite each other if made here.
    const struct
    {
        const char* why;
        std::function<void()> make;
    } cases[] = {
        {"not JSON", [&] { test::writeFile(path, "[{\"half"); }},
        {"wrong shape", [&] { test::writeFile(path, R"({"id":1})"); }},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(dir + "/gone.json", path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears what an earlier case or test set aside, so that the count of 1 below can only
        // come from this save.
        for (const QString& name : asideFiles())
            QFile::remove(dir + "/" + name);
        QFile::remove(path);
        c.make();
        const QFileInfo before(path);
        // Read before the save replaces the file. A dangling link has no content to read, so for
        // it only the link itself is compared later.
        const QByteArray original = before.isSymLink() ? QByteArray() : [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        EXPECT_TRUE(ConnectedFolderStore::load().isEmpty());
        ConnectedFolderStore::save({folder});

        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        const QFileInfo kept(dir + "/" + aside.first());
        // The link is moved as a link, still pointing at its missing target.
        if (before.isSymLink()) {
            EXPECT_TRUE(kept.isSymLink());
            EXPECT_EQ(kept.symLinkTarget(), dir + "/gone.json");
        } else {
            QFile file(kept.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), original);
        }
        EXPECT_EQ(ConnectedFolderStore::load(), QList<ConnectedFolder>{folder});
    }

    // The next save replaces the now readable list without setting anything else aside.
    folder.path = "/home/me/Other";
    ConnectedFolderStore::save({folder});
    // The one file left is from the last case of the loop; a second would mean that the save had
    // set aside a list it could read.
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(ConnectedFolderStore::load(), QList<ConnectedFolder>{folder});
}
