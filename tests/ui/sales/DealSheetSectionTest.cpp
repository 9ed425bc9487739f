#include "ui/sales/DealSheetSection.h"

#include "SalesTestSupport.h"

#include "records/AccountStore.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMText.h"
#include "ui/sales/SalesFieldRow.h"

#include <QLabel>

using namespace quillmere;

namespace {

class DealSheetSectionTest : public test::MeetingsFixture
{
protected:
    DealSheetSection* showSheet(AppModel& model, const QUuid& accountID)
    {
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* sheet = new DealSheetSection(model, accountID, host);
        layout->addWidget(sheet);
        layout->addStretch(1);
        show(host, {640, 480});
        return sheet;
    }
    // Label → value of the rows that show, in order.
    QList<std::pair<QString, QString>> rows() const
    {
        QList<std::pair<QString, QString>> shownRows;
        for (auto* row : window->findChildren<SalesFieldRow*>()) {
            if (row->isVisible())
                shownRows.append({row->label(), row->value()});
        }
        return shownRows;
    }
    QString caption() const { return child<QMText>("dealSheet.caption")->text(); }

    static CallSession tagged(CallSession session, const QUuid& accountID)
    {
        session.accountID = accountID;
        return session;
    }
};

TEST_F(DealSheetSectionTest, FiguresOfAnAccountWithSeveralCalls)
{
    auto model = makeScreenModel();
    model->setSalesPackEnabled(true);
    const Account acme = model->accountStore().createAccount("Acme");
    const Account other = model->accountStore().createAccount("Globex");
    const double day = 86400;

    DealNotes newest = test::notesWith(std::nullopt, {"CFO"});
    newest.objections = {"Price"};
    DealNotes middle = test::notesWith(QString("Forty seats"), {"cfo", "Head of IT"},
                                       QString("Send the quote by Friday"));
    middle.budget = "50k a year";
    middle.competitors = {"Initech"};
    middle.objections = {"price", "Security review"};
    DealNotes oldest = test::notesWith(QString("Ten seats"), {}, QString("Intro call"));
    oldest.timeline = "Next year";
    oldest.objections = {"Contract length"};
    DealNotes elsewhere = test::notesWith(QString("Not this account"), {"CEO"}, QString("x"));

    // Out of order on purpose: the sheet reads newest first whatever the list order.
    model->setCallSessions({
        tagged(test::processedMeeting("oldest", oldest, test::thursdayMorning - 60 * day), acme.id),
        tagged(test::processedMeeting("newest", newest, test::thursdayMorning), acme.id),
        tagged(test::processedMeeting("without notes", std::nullopt, test::thursdayMorning - day),
               acme.id),
        tagged(test::processedMeeting("middle", middle, test::thursdayMorning - 9 * day), acme.id),
        tagged(test::processedMeeting("other account", elsewhere, test::thursdayMorning + day),
               other.id),
        test::processedMeeting("untagged", elsewhere, test::thursdayMorning + day),
    });
    DealSheetSection* sheet = showSheet(*model, acme.id);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(child<QMText>("dealSheet.header")->text(), "DEAL SHEET");
    const QList<std::pair<QString, QString>> expected = {
        {"Latest next step", "Send the quote by Friday (Feb 24, 2026)"},
        {"Need", "Forty seats"},
        {"Budget", "50k a year"},
        {"Timeline", "Next year"},
        {"Decision makers", "CFO, Head of IT"},
        {"Competitors", "Initech"},
        {"Recent objections", "Price; Security review; Contract length"},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(caption(), "From the deal notes of 3 calls. Newest first where calls disagree.");
    for (auto* row : window->findChildren<SalesFieldRow*>()) {
        QLabel* value = test::valueLabel(row);
        EXPECT_EQ(value->textInteractionFlags(), Qt::NoTextInteraction);
        EXPECT_GE(value->height(), value->heightForWidth(value->width()));
    }
    test::saveScreenshot(window.get(), "sales-dealsheet");

    // A fourth call with objections pushes the oldest call's objection out.
    DealNotes latest = test::notesWith(std::nullopt);
    latest.objections = {"Timing"};
    QList<CallSession> sessions = model->callSessions();
    sessions.append(
        tagged(test::processedMeeting("latest", latest, test::thursdayMorning + day), acme.id));
    model->setCallSessions(sessions);
    settle();
    EXPECT_EQ(rows().last(),
              (std::pair<QString, QString>{"Recent objections", "Timing; Price; Security review"}));
    EXPECT_EQ(caption(), "From the deal notes of 4 calls. Newest first where calls disagree.");

    // Retagged elsewhere, the calls leave the sheet.
    for (CallSession& session : sessions)
        session.accountID = other.id;
    model->setCallSessions(sessions);
    settle();
    EXPECT_TRUE(sheet->isHidden());
}

TEST_F(DealSheetSectionTest, ShowsFromOneCallWithNotesAndOnlyWithTheSalesPack)
{
    auto model = makeScreenModel();
    model->setSalesPackEnabled(true);
    const Account acme = model->accountStore().createAccount("Acme");
    // Calls that are running or were processed without notes do not count.
    CallSession recording =
        tagged(test::meetingWith(CallSession::Status::recording(), "live"), acme.id);
    CallSession plain = tagged(test::processedMeeting("plain"), acme.id);
    model->setCallSessions({recording, plain});
    DealSheetSection* sheet = showSheet(*model, acme.id);
    EXPECT_TRUE(sheet->isHidden());

    // One call with notes that are all empty: header, an empty card and the singular caption.
    plain.meetingSummary->dealNotes = DealNotes{};
    model->setCallSessions({recording, plain});
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(shown("dealSheet.card"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(caption(), "From the deal notes of 1 call. Newest first where calls disagree.");
    test::saveScreenshot(window.get(), "sales-dealsheet-empty");

    model->setSalesPackEnabled(false);
    settle();
    EXPECT_TRUE(sheet->isHidden());
    model->setSalesPackEnabled(true);
    settle();
    EXPECT_TRUE(sheet->isVisible());
}

} // namespace
