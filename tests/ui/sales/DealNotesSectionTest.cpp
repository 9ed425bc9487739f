#include "ui/sales/DealNotesSection.h"

#include "SalesTestSupport.h"

#include "records/AccountStore.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/sales/SalesFieldRow.h"

#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/Soon.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace quillmere;

namespace {

class DealNotesSectionTest : public test::SalesChatFixture
{
protected:
    std::unique_ptr<AppModel> makeSalesModel()
    {
        auto model = makeChatModel(services());
        model->setSalesPackEnabled(true);
        return model;
    }

    // The section in a window, as the meeting screen holds it.
    DealNotesSection* showSection(AppModel& model, const QUuid& id)
    {
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* section = new DealNotesSection(model, id, host);
        section->setOpenUrl([this](const QUrl& url, std::function<void()>) { opened.append(url); });
        layout->addWidget(section);
        layout->addStretch(1);
        show(host, {640, 520});
        return section;
    }

    // Which of the block's parts shows.
    QStringList blockShown() const
    {
        QStringList parts;
        for (const char* name :
             {"dealNotes.nothing", "dealNotes.card", "dealNotes.writing", "dealNotes.add"})
            if (shown(QLatin1String(name)))
                parts << QLatin1String(name);
        return parts;
    }
    QString rowValue(const char* label) const
    {
        auto* row = child<SalesFieldRow>(QStringLiteral("dealNotes.row/") + label);
        return row && row->isVisible() ? row->value() : QStringLiteral("<none>");
    }
    QMButton* draftButton() const { return child<QMButton>("dealNotes.draftButton"); }

    QList<QUrl> opened;
};

TEST_F(DealNotesSectionTest, EachStateOfTheNotesFollowsTheModel)
{
    setChat({reply(dealNotesPrompt,
                   QJsonObject{{"need", "Forty seats"},
                               {"budget", ""},
                               {"decision_makers", QJsonArray{"Mara Kestrel (COO)", "Head of IT"}},
                               {"competitors", QJsonArray{}},
                               {"objections", QJsonArray{"Price", "Setup time"}},
                               {"next_step", "Demo on <b>Friday</b>"}},
                   800)});
    auto model = makeSalesModel();
    const CallSession session = test::processedMeeting("Q3 pricing");
    model->setCallSessions({session});
    DealNotesSection* section = showSection(*model, session.id);
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(blockShown(), QStringList{"dealNotes.add"});
    EXPECT_EQ(child<QMButton>("dealNotes.add")->text(), "Add deal notes");
    EXPECT_EQ(child<QMText>("dealNotes.header")->text(), "DEAL NOTES");
    EXPECT_FALSE(shown("dealNotes.talkTarget")) << "no talk fraction stored";

    // Asked: the spinner row until the notes come, then the card.
    child<QMButton>("dealNotes.add")->click();
    settle();
    EXPECT_EQ(blockShown(), QStringList{"dealNotes.writing"});
    EXPECT_TRUE(section->findChild<QMSpinner*>()->isSpinning());
    test::saveScreenshot(window.get(), "sales-dealnotes-writing");
    ASSERT_TRUE(test::waitUntil([&] { return model->dealNotesInProgress().isEmpty(); }, 30000));
    settle();
    EXPECT_EQ(blockShown(), QStringList{"dealNotes.card"});
    EXPECT_EQ(rowValue("Need"), "Forty seats");
    EXPECT_EQ(rowValue("Budget"), "<none>");
    EXPECT_EQ(rowValue("Timeline"), "<none>");
    EXPECT_EQ(rowValue("Decision makers"), "Mara Kestrel (COO), Head of IT");
    EXPECT_EQ(rowValue("Competitors"), "<none>");
    EXPECT_EQ(rowValue("Objections"), "Price; Setup time");
    EXPECT_EQ(rowValue("Next step"), "Demo on <b>Friday</b>");
    auto* nextStep = child<SalesFieldRow>("dealNotes.row/Next step");
    EXPECT_EQ(test::valueLabel(nextStep)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(test::valueLabel(nextStep)->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The values wrap and are never cut short.
    for (auto* row : section->findChildren<SalesFieldRow*>()) {
        if (row->isVisible()) {
            QLabel* value = test::valueLabel(row);
            EXPECT_GE(value->height(), value->heightForWidth(value->width()));
        }
    }

    // Stored but empty notes: one line, no card.
    CallSession empty = session;
    empty.meetingSummary->dealNotes = DealNotes{};
    empty.finalTalkFraction = 0.4;
    model->setCallSessions({empty});
    settle();
    EXPECT_EQ(blockShown(), QStringList{"dealNotes.nothing"});
    EXPECT_EQ(child<QMText>("dealNotes.nothing")->text(),
              "Nothing sales-specific came up on this call.");
    EXPECT_TRUE(shown("dealNotes.talkTarget"));
    EXPECT_EQ(child<QMText>("dealNotes.talkTarget")->text(),
              "You spoke 40% of the time, within the 35–45% target for sales calls.");
    EXPECT_EQ(child<QMText>("dealNotes.talkTarget")->colorToken(), QMColor::Token::success);
}

TEST_F(DealNotesSectionTest, AFailedRequestOffersTheButtonAgain)
{
    setChat({failure(dealNotesPrompt, 300)});
    auto model = makeSalesModel();
    CallSession session = test::processedMeeting("Renewal");
    session.finalTalkFraction = 0.62;
    model->setCallSessions({session});
    showSection(*model, session.id);
    child<QMButton>("dealNotes.add")->click();
    settle();
    EXPECT_EQ(blockShown(), QStringList{"dealNotes.writing"});
    ASSERT_TRUE(test::waitUntil([&] { return model->dealNotesInProgress().isEmpty(); }, 30000));
    settle();
    EXPECT_EQ(blockShown(), QStringList{"dealNotes.add"});
    EXPECT_EQ(child<QMText>("dealNotes.talkTarget")->text(),
              "You spoke 62% of the time. On sales calls, aim for 35–45% so the customer does "
              "most of the talking.");
    EXPECT_EQ(child<QMText>("dealNotes.talkTarget")->colorToken(), QMColor::Token::warning);
    test::saveScreenshot(window.get(), "sales-dealnotes-add");
}

TEST_F(DealNotesSectionTest, SummaryOnlyMeetingsShowTheLinesButNoButton)
{
    auto model = makeSalesModel();
    CallSession summaryOnly = test::processedMeeting("Summary only");
    summaryOnly.mergedTranscript.clear();
    summaryOnly.finalTalkFraction = 0.3;
    model->setCallSessions({summaryOnly});
    DealNotesSection* section = showSection(*model, summaryOnly.id);
    EXPECT_TRUE(section->isVisible());
    EXPECT_TRUE(blockShown().isEmpty());
    EXPECT_TRUE(shown("dealNotes.talkTarget"));
    EXPECT_TRUE(shown("dealNotes.draftButton"));
    EXPECT_EQ(child<QMText>("dealNotes.followUpCaption")->text(),
              "Written on this computer from the summary. You review and send it.");
}

// Hidden means no room at all: the switch, a meeting still in processing, a meeting that goes.
TEST_F(DealNotesSectionTest, WithoutTheSalesPackOrASummaryNothingShows)
{
    auto model = makeSalesModel();
    CallSession session = test::processedMeeting("Q3", test::notesWith("Seats"));
    session.finalTalkFraction = 0.4;
    model->setCallSessions({session});
    DealNotesSection* section = showSection(*model, session.id);
    ASSERT_TRUE(section->isVisible());
    EXPECT_GT(section->height(), 0);

    model->setSalesPackEnabled(false);
    settle();
    EXPECT_TRUE(section->isHidden());
    model->setSalesPackEnabled(true);
    settle();
    EXPECT_TRUE(section->isVisible());

    CallSession processing = session;
    processing.status = CallSession::Status::processing();
    processing.meetingSummary.reset();
    model->setCallSessions({processing});
    settle();
    EXPECT_TRUE(section->isHidden());
    model->setCallSessions({});
    settle();
    EXPECT_TRUE(section->isHidden());
}

TEST_F(DealNotesSectionTest, DraftOpensTheSheetWithTextRecipientAndSubject)
{
    setChat({reply(draftPrompt, "Hi Ann,\nthanks for the call.", 600)});
    auto model = makeSalesModel();
    const Contact ann =
        model->accountStore().createContact("Ann Smith", QString("ann@acme.test"), std::nullopt);
    CallSession session = test::processedMeeting("Q3 pricing", test::notesWith("Seats"));
    session.contactID = ann.id;
    model->setCallSessions({session});
    DealNotesSection* section = showSection(*model, session.id);

    draftButton()->click();
    EXPECT_EQ(draftButton()->text(), "Drafting…");
    EXPECT_FALSE(draftButton()->isEnabled());
    EXPECT_TRUE(section->isDrafting());
    // A second press meanwhile asks for nothing more.
    section->draftFollowUp();
    QTest::mouseClick(draftButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return section->findChild<FollowUpDraftSheet*>() != nullptr; }, 30000));
    FollowUpDraftSheet* sheet = section->findChild<FollowUpDraftSheet*>();
    EXPECT_EQ(draftButton()->text(), "Draft follow-up email");
    EXPECT_TRUE(draftButton()->isEnabled());
    EXPECT_EQ(chatRequests(draftPrompt), 1) << "the presses while drafting asked for nothing";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(test::child<QPlainTextEdit>(sheet, "followUp.editor")->toPlainText(),
              "Hi Ann,\nthanks for the call.");
    test::saveScreenshot(sheet, "sales-dealnotes-draft-sheet");

    sheet->findChild<QPushButton*>("followUp.openInMail")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toEncoded(), "mailto:ann@acme.test?subject=Following%20up:%20Q3%20pricing"
                                     "&body=Hi%20Ann,%0Athanks%20for%20the%20call.");
    const QPointer<FollowUpDraftSheet> closed = sheet;
    sheet->findChild<QPushButton*>("followUp.close")->click();
    EXPECT_SOON(closed.isNull());
    EXPECT_EQ(section->findChild<FollowUpDraftSheet*>(), nullptr);
    EXPECT_EQ(opened.size(), 1);

    // An untitled, untagged meeting whose draft fails: the sheet still opens, with its
    // failure text, addressed to nobody.
    setChat({failure(draftPrompt)});
    CallSession untitled = session;
    untitled.title.clear();
    untitled.contactID.reset();
    model->setCallSessions({untitled});
    settle();
    draftButton()->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return section->findChild<FollowUpDraftSheet*>() != nullptr; }, 30000));
    sheet = section->findChild<FollowUpDraftSheet*>();
    EXPECT_TRUE(sheet->findChild<QWidget*>("followUp.failure")->isVisible());
    EXPECT_TRUE(sheet->findChild<QPushButton*>("followUp.openInMail")->isHidden());
    sheet->reject();
}

TEST_F(DealNotesSectionTest, ADraftForALeftScreenGoesNowhere)
{
    setChat({reply(draftPrompt, "Late draft.", 1200)});
    auto model = makeSalesModel();
    const CallSession session = test::processedMeeting("Q3 pricing", test::notesWith("Seats"));
    model->setCallSessions({session});
    DealNotesSection* section = showSection(*model, session.id);
    draftButton()->click();
    ASSERT_TRUE(section->isDrafting());
    window.reset();
    QTest::qWait(2500);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_NE(top->objectName(), "followUpSheet") << "no sheet for a screen that is gone";
    // The model answered nonetheless and can draft again.
    setChat({reply(draftPrompt, "Again.")});
    EXPECT_EQ(test::await(model->draftFollowUp(session.id)).value_or("none"), "Again.");
}

} // namespace
