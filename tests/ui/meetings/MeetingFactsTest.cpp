#include "ui/meetings/ReviewView.h"

#include "app/AppModelKnowledgeTestSupport.h"
#include "app/DocumentLibrary.h"
#include "records/MeetingStore.h"
#include "runtime/SessionRecordingStore.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMTheme.h"

#include <QTest>
#include <QVBoxLayout>

using namespace quillmere;

namespace {

// A fact confirmed on the meeting screen reaches a real knowledge base (on the stand-in servers)
// before its row says so.
class MeetingFactsTest : public test::AppModelKnowledgeFixture
{
protected:
    static void SetUpTestSuite()
    {
        AppModelKnowledgeFixture::SetUpTestSuite();
        test::ScreenFixture::fixSuiteSettings();
    }
};

TEST_F(MeetingFactsTest, AConfirmedFactIsAddedThenMarked)
{
    auto model = makeKnowledgeModel();
    const QUuid id = QUuid::createUuid();
    const QUrl folder = SessionRecordingStore::makeSessionDirectory(id);
    CallSession session = CallSession::makeNew(id, folder, QUrl(folder.toString() + "/you.wav"),
                                               QUrl(folder.toString() + "/them.wav"), false, 0);
    session.status = CallSession::Status::done();
    session.title = "Renewal talk";
    ExtractedFact fact;
    fact.text = "Acme renews in June.";
    session.meetingSummary = MeetingSummary{"Summary", {}, {fact}, {}};
    model->setCallSessions({session});

    QWidget window;
    window.setAutoFillBackground(true);
    QMTheme::instance().attachWindow(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new ReviewView(*model, session.id);
    layout->addWidget(screen);
    window.resize(720, 760);
    window.show();
    QCoreApplication::processEvents();

    auto* row = screen->findChild<QWidget*>("fact/" + fact.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(row);
    QTest::mouseClick(row->findChild<QMPlainButton*>("fact.confirm"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return row->findChild<QWidget*>("fact.confirmed")->isVisible(); }, 60000));
    EXPECT_FALSE(row->findChild<QWidget*>("fact.needsReview")->isVisible());
    EXPECT_EQ(test::documentNames(*model), QStringList{"From: Renewal talk"});
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments().first().extractedText,
              "Acme renews in June.");
    EXPECT_TRUE(MeetingStore().load().first().meetingSummary->extractedFacts.first().confirmed);
    test::saveScreenshot(&window, "review-fact-confirmed");
}

} // namespace
