// The application model's export of all meetings through the folder panel: the names of the
// tagged account and person, the reveal, and the message of a failed export.

#include "app/AppModel.h"

#include "app/AppModelTestSupport.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"

#include "support/Await.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace quillmere;

class AppModelExportTest : public test::AppModelFixture
{
protected:
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    AppServices panelServices()
    {
        AppServices services = this->services();
        services.chooseFolder = [this](QString message,
                                       QString button) -> QCoro::Task<std::optional<QString>> {
            asked.append(message + " | " + button);
            const std::optional<QString> answer = chosen; // a copy: `chosen` stays as set
            co_return answer;
        };
        services.revealInFileManager = [this](const QString& path) { revealed.append(path); };
        return services;
    }

    std::optional<QString> chosen;
    QStringList asked;
    QStringList revealed;
};

TEST_F(AppModelExportTest, ExportsThroughThePanelAndRevealsTheFolder)
{
    auto model = makeModel(panelServices());
    const Account acme = model->accountStore().createAccount("Acme");
    const Contact ann = model->accountStore().createContact("Ann", std::nullopt, acme.id);
    CallSession session = CallSession::makeNew(
        QUuid::createUuid(), {}, {}, {}, false,
        Json::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC)));
    session.status = CallSession::Status::done();
    session.title = "Kickoff";
    session.accountID = acme.id;
    session.contactID = ann.id;
    session.notes = "Bring coffee.";

    // Cancelled: nothing is written or shown.
    test::await(model->exportAllMeetingsWithPanel());
    EXPECT_EQ(asked, QStringList{"Choose a folder for your meetings. Each meeting is saved as a "
                                 "Markdown file. | Export Here"});
    EXPECT_TRUE(revealed.isEmpty());

    // Nothing finished yet: the chosen folder is still revealed, and stays empty.
    const QString folder = test::testRoot() + "/meetings-export";
    QDir().mkpath(folder);
    chosen = folder;
    test::await(model->exportAllMeetingsWithPanel());
    EXPECT_EQ(revealed, QStringList{folder});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    model->setCallSessions({session});
    test::await(model->exportAllMeetingsWithPanel());
    const QString expected =
        QString::fromUtf8("# Kickoff\n\n- Date: March 5, 2026 at 9:30\u202fAM\n"
                          "- Account: Acme\n- Contact: Ann\n\n## Notes\n\nBring coffee.\n");
    EXPECT_EQ(model->meetingMarkdown(session), expected);
    QFile file(folder + "/2026-03-05 0930 Kickoff.md");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << QDir(folder).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected);
    EXPECT_EQ(revealed.size(), 2);
    EXPECT_FALSE(model->captureError());

    // A folder that cannot take the file: the message says why; nothing is revealed.
    chosen = test::testRoot() + "/no/such/folder";
    revealed.clear();
    test::await(model->exportAllMeetingsWithPanel());
    ASSERT_TRUE(model->captureError());
    EXPECT_TRUE(model->captureError()->startsWith("Couldn't export meetings: "))
        << model->captureError()->toStdString();
    EXPECT_TRUE(revealed.isEmpty());
}
