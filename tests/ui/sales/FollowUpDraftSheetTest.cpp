#include "ui/sales/FollowUpDraftSheet.h"

#include "app/AppServices.h"
#include "ui/design/QMText.h"

#include "support/Children.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmere;

namespace {

class FollowUpDraftSheetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::ScreenFixture::fixSuiteSettings(); }

    // A sheet on a window of its own, as the meeting screen presents it.
    FollowUpDraftSheet* present(std::optional<QString> text, std::optional<QString> to,
                                const QString& subject)
    {
        host = std::make_unique<QWidget>();
        host->resize(640, 560);
        host->show();
        auto* sheet = new FollowUpDraftSheet(
            std::move(text), std::move(to), subject,
            [this](const QUrl& url, std::function<void()>) { opened.append(url); }, host.get());
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }

    // Typed key by key, letters beyond ASCII as the keyboard sends them: keys carrying text.
    static void type(QWidget* widget, const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    static QPushButton* button(FollowUpDraftSheet* sheet, const char* name)
    {
        return sheet->findChild<QPushButton*>(QLatin1String(name));
    }

    std::unique_ptr<QWidget> host;
    QList<QUrl> opened;
};

TEST_F(FollowUpDraftSheetTest, EditedTextIsCopiedAndMailed)
{
    auto* sheet = present(QString("Hi Ann,\n\nthanks for today."), QString("ann@acme.test"),
                          "Following up: Q3 pricing");
    EXPECT_EQ(sheet->width(), 520);
    EXPECT_FALSE(sheet->findChild<QWidget*>("followUp.failure"));
    EXPECT_TRUE(sheet->findChild<QWidget*>("followUp.note")->isVisible());
    auto* editor = test::child<QPlainTextEdit>(sheet, "followUp.editor");
    EXPECT_EQ(editor->toPlainText(), "Hi Ann,\n\nthanks for today.");
    EXPECT_GE(editor->height(), 220);
    for (const char* name : {"followUp.close", "followUp.copy", "followUp.openInMail"})
        EXPECT_TRUE(button(sheet, name)->isVisible()) << name;

    // Edited by hand: a line added at the end, with characters a link must carry as they are.
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    type(editor, QString::fromUtf8("Grüße & 50% = done"));
    const QString edited = QString::fromUtf8("Hi Ann,\n\nthanks for today.\nGrüße & 50% = done");
    EXPECT_EQ(editor->toPlainText(), edited) << "Return in the editor is a line break";
    EXPECT_TRUE(opened.isEmpty());

    QApplication::clipboard()->setText("something older");
    button(sheet, "followUp.copy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), edited);
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";

    button(sheet, "followUp.openInMail")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toEncoded(),
              "mailto:ann@acme.test?subject=Following%20up:%20Q3%20pricing&body=Hi%20Ann,%0A%0A"
              "thanks%20for%20today.%0AGr%C3%BC%C3%9Fe%20%26%2050%25%20%3D%20done");
    const auto items = QUrlQuery(opened[0]).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].second, edited);
    EXPECT_TRUE(sheet->isVisible());

    // Return away from the editor opens the mail program.
    button(sheet, "followUp.close")->setFocus();
    QTest::keyClick(button(sheet, "followUp.close"), Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(sheet->isVisible());
    test::saveScreenshot(sheet, "sales-followup-sheet");

    // Escape closes, also from the editor; shown again, the sheet starts from the draft.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    sheet->open();
    EXPECT_EQ(editor->toPlainText(), "Hi Ann,\n\nthanks for today.");
}

TEST_F(FollowUpDraftSheetTest, AnEmptyDraftCopiesAnEmptyText)
{
    auto* sheet = present(QString(""), std::nullopt, "Following up");
    EXPECT_TRUE(sheet->findChild<QWidget*>("followUp.note")->isVisible());
    EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "followUp.editor")->toPlainText(), "");
    QApplication::clipboard()->setText("something older");
    button(sheet, "followUp.copy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "");
    button(sheet, "followUp.openInMail")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toEncoded(), "mailto:?subject=Following%20up&body=");
}

TEST_F(FollowUpDraftSheetTest, WithoutADraftOnlyTheFailureAndCloseShow)
{
    auto* sheet = present(std::nullopt, QString("ann@acme.test"), "Following up");
    auto* failure = sheet->findChild<QMText*>("followUp.failure");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(),
              QString::fromUtf8("The draft couldn’t be written. Try again in a moment."));
    EXPECT_FALSE(sheet->findChild<QWidget*>("followUp.note"));
    EXPECT_FALSE(sheet->findChild<QWidget*>("followUp.editor"));
    EXPECT_TRUE(button(sheet, "followUp.close")->isVisible());
    EXPECT_TRUE(button(sheet, "followUp.copy")->isHidden());
    EXPECT_TRUE(button(sheet, "followUp.openInMail")->isHidden());
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty()) << "no hidden default button answers Return";
    test::saveScreenshot(sheet, "sales-followup-failed");

    button(sheet, "followUp.close")->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

// The desktop's opener hands the mail program the address exactly as encoded: a stand-in
// xdg-open on the PATH writes down what it was given.
TEST_F(FollowUpDraftSheetTest, TheDesktopGetsTheAddressAsEncoded)
{
    const QString bin = test::testRoot() + "/fake-bin";
    const QString record = test::testRoot() + "/xdg-open-args";
    QDir().mkpath(bin);
    {
        QFile script(bin + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' "
                                    "'%1'\n")
                         .arg(record)
                         .toUtf8());
    }
    QFile::setPermissions(bin + "/xdg-open",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);

    auto* sheet =
        new FollowUpDraftSheet(QString("Line one\nzwei & drei = 100%"), QString("ann@acme.test"),
                               "Following up: Q3", AppServices::production().openUrl);
    sheet->show();
    sheet->openInMail();
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(record); }, 10000));
    qputenv("PATH", path);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mailto:ann@acme.test?subject=Following%20up:%20Q3&body=Line%20one%0A"
                              "zwei%20%26%20drei%20%3D%20100%25");
    delete sheet;
}

// With no program for mail links, "Open in Mail" says so under the buttons and the draft stays,
// to be copied; a handler that takes the address shows nothing.
TEST_F(FollowUpDraftSheetTest, WithNoMailProgramTheSheetSaysSoAndKeepsTheDraft)
{
    const QString bin = test::testRoot() + "/opener-bin";
    const QByteArray path = qgetenv("PATH");
    const struct
    {
        const char* what;
        const char* xdgOpen; // the script, or none on the PATH
        bool saysSo;
    } cases[] = {
        {"no xdg-open at all", nullptr, true},
        {"xdg-open finds no handler", "#!/bin/sh\necho 'no method available' >&2\nexit 3\n", true},
        {"a handler takes it", "#!/bin/sh\nexit 0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(bin).removeRecursively();
        QDir().mkpath(bin);
        if (c.xdgOpen) {
            QFile script(bin + "/xdg-open");
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(c.xdgOpen);
            script.close();
            QFile::setPermissions(bin + "/xdg-open",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only this folder: a desktop's own xdg-open must not be found (nor start anything).
        qputenv("PATH", QFile::encodeName(bin));
        host = std::make_unique<QWidget>();
        host->resize(640, 560);
        host->show();
        auto* sheet = new FollowUpDraftSheet(QString("Hi Ann,\n\nthanks for today."),
                                             QString("ann@acme.test"), "Following up",
                                             AppServices::production().openUrl, host.get());
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        auto* line = test::child<QMText>(sheet, "followUp.unopened");
        EXPECT_FALSE(line->isVisible());
        button(sheet, "followUp.openInMail")->click();
        if (c.saysSo) {
            EXPECT_TRUE(test::waitUntil([&] { return line->isVisible(); }, 10000));
            EXPECT_EQ(line->text(), "No mail program opened it. Copy the draft instead.");
            test::saveScreenshot(sheet, "sales-followup-no-mail-program");
        } else {
            test::waitUntil([&] { return line->isVisible(); }, 1500);
            EXPECT_FALSE(line->isVisible());
        }
        // The draft is all there, and Copy still takes it.
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "followUp.editor")->toPlainText(),
                  "Hi Ann,\n\nthanks for today.");
        button(sheet, "followUp.copy")->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hi Ann,\n\nthanks for today.");
        qputenv("PATH", path);
        host.reset();
    }
    qputenv("PATH", path);
}

} // namespace
