#include "ui/accounts/PersonDetailView.h"

#include "AccountsTestSupport.h"
#include "ui/accounts/ContactEditSheet.h"
#include "ui/accounts/MaxLinesLabel.h"
#include "ui/accounts/PastCallCard.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"
#include "ui/shell/ScreenFactory.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

namespace quillmere {
namespace {

class PersonDetailViewTest : public test::AccountsFixture
{
protected:
    PersonDetailView* openPage(const QUuid& contactID)
    {
        stack = new NavigationStack([this](const NavigationRoute& route) -> QWidget* {
            pushed.append(route);
            if (const auto* person = std::get_if<PersonRoute>(&route))
                return ScreenFactory::personDetail(*model, person->contactID);
            auto* other = new QWidget;
            other->setObjectName(QStringLiteral("pushedPage"));
            return other;
        });
        auto* root = new QWidget;
        root->setObjectName(QStringLiteral("root"));
        stack->setRoot(root);
        show(stack);
        stack->push(PersonRoute{contactID});
        settle();
        page = qobject_cast<PersonDetailView*>(stack->currentWidget());
        return page;
    }
    void refresh()
    {
        settle();
        page->refreshNow();
        settle();
    }
    QStringList pastCallTitles() const
    {
        QList<PastCallCard*> cards;
        for (PastCallCard* card : page->findChildren<PastCallCard*>())
            if (card->isVisibleTo(page))
                cards << card;
        std::sort(cards.begin(), cards.end(),
                  [](PastCallCard* a, PastCallCard* b) { return a->y() < b->y(); });
        QStringList titles;
        for (PastCallCard* card : cards)
            titles << test::child<QMText>(card, "pastCall.title")->text();
        return titles;
    }
    QWidget* shownChild(const char* name) const
    {
        auto* widget = page->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(page) ? widget : nullptr;
    }

    NavigationStack* stack = nullptr;
    PersonDetailView* page = nullptr;
};

TEST_F(PersonDetailViewTest, HeaderFollowsThePerson)
{
    const Contact solo = store().createContact("Solo <i>Han</i>", std::nullopt, std::nullopt);
    openPage(solo.id);
    EXPECT_EQ(page->windowTitle(), "Solo <i>Han</i>");
    EXPECT_FALSE(shownChild("personDetail.accountLink"));
    EXPECT_FALSE(shownChild("personDetail.email"));
    EXPECT_EQ(static_cast<QMText*>(shownChild("personDetail.noPastCalls"))->text(),
              "No meetings tagged with Solo <i>Han</i> yet.");
    EXPECT_FALSE(shownChild("personDetail.pastCallsLabel"));
    EXPECT_EQ(test::child<QAction>(page, "personDetail.edit")->toolTip(),
              "Edit name, email and company");
    auto* remove = test::child<QAction>(page, "personDetail.delete");
    EXPECT_EQ(remove->toolTip(), "Delete this person");
    EXPECT_EQ(remove->text(), "Delete person");

    // With a company and an e-mail; a company change in the sheet moves the link.
    const Account acme = store().createAccount("R&D Labs");
    const Account globex = store().createAccount("Globex");
    const Contact ann = store().createContact("Ann", QString("ann@rd.example"), acme.id);
    window.reset();
    pushed.clear();
    openPage(ann.id);
    auto* link = qobject_cast<QMButton*>(shownChild("personDetail.accountLink"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "R&&D Labs") << "shown verbatim";
    auto* email = qobject_cast<QLabel*>(shownChild("personDetail.email"));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->text(), "ann@rd.example");
    EXPECT_EQ(email->textFormat(), Qt::PlainText);
    EXPECT_TRUE(email->textInteractionFlags() & Qt::TextSelectableByMouse);
    test::saveScreenshot(window.get(), "accounts-person-page-empty");

    test::child<QAction>(page, "personDetail.edit")->trigger();
    auto* sheet = openDialog<ContactEditSheet>();
    ASSERT_TRUE(sheet);
    companyPicker(sheet)->setCurrentIndex(companyPicker(sheet)->findText("Globex"));
    Q_EMIT companyPicker(sheet)->activated(companyPicker(sheet)->currentIndex());
    confirmButton(sheet)->click();
    refresh();
    EXPECT_EQ(link->text(), "Globex");
    link->click();
    settle();
    EXPECT_EQ(pushed.last(), NavigationRoute(AccountRoute{globex.id}));
}

TEST_F(PersonDetailViewTest, PastCallsUnderAnyAccountNewestFirst)
{
    const Account acme = store().createAccount("Acme");
    const Contact ann = store().createContact("Ann", std::nullopt, acme.id);
    CallSession summarised =
        test::taggedMeeting("Summarised", test::thursdayMorning - 86400, acme.id, ann.id);
    summarised.meetingSummary = MeetingSummary{};
    summarised.meetingSummary->summary = QString("Line of the summary. ").repeated(40);
    model->setCallSessions({
        summarised,
        test::taggedMeeting("", test::thursdayMorning + 4 * 3600 + 45 * 60, std::nullopt, ann.id,
                            CallSession::Status::processing()),
        test::taggedMeeting("Under another account", test::thursdayMorning,
                            store().createAccount("Other").id, ann.id),
        test::taggedMeeting("Not Ann's", test::thursdayMorning, acme.id, std::nullopt),
    });
    openPage(ann.id);
    EXPECT_EQ(pastCallTitles(),
              (QStringList{"Mar 5, 2026, 2:15\u202fPM", "Under another account", "Summarised"}));
    auto* label = static_cast<QMText*>(shownChild("personDetail.pastCallsLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "PAST CALLS");

    QList<PastCallCard*> cards = page->findChildren<PastCallCard*>();
    PastCallCard* untitled = nullptr;
    PastCallCard* withSummary = nullptr;
    for (PastCallCard* card : cards) {
        const QString title = test::child<QMText>(card, "pastCall.title")->text();
        if (title.startsWith("Mar"))
            untitled = card;
        if (title == "Summarised")
            withSummary = card;
    }
    ASSERT_TRUE(untitled && withSummary);
    EXPECT_EQ(test::child<QMText>(untitled, "pastCall.date")->text(), "Mar 5, 2026");
    auto* noSummary = test::child<QMText>(untitled, "pastCall.noSummary");
    EXPECT_TRUE(noSummary->isVisibleTo(untitled));
    EXPECT_EQ(noSummary->text(), "No summary available for this call.");
    EXPECT_FALSE(test::child<MaxLinesLabel>(untitled, "pastCall.summary")->isVisibleTo(untitled));
    auto* summary = test::child<MaxLinesLabel>(withSummary, "pastCall.summary");
    EXPECT_TRUE(summary->isVisibleTo(withSummary));
    const QStringList lines = summary->shownLines();
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    test::saveScreenshot(window.get(), "accounts-person-page");

    QTest::mouseClick(withSummary, Qt::LeftButton, {}, withSummary->rect().center());
    settle();
    EXPECT_EQ(pushed.last(), NavigationRoute(summarised.id));
}

TEST_F(PersonDetailViewTest, MaxLinesLabelCutsAtTheThirdLine)
{
    show(new QWidget);
    const struct
    {
        const char* why;
        QString text;
        qsizetype lines;
        bool cut;
    } cases[] = {
        {"ten lines", QStringList(10, "A line of its own").join('\n'), 3, true},
        {"one short line", "Short.", 1, false},
        {"exactly three", "One\nTwo\nThree", 3, false},
        {"empty", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MaxLinesLabel label(3, QMColor::Token::textSecondary, window.get());
        label.setFont(QMFont::system(12.5));
        label.setText(c.text);
        label.resize(300, label.heightForWidth(300));
        const QStringList lines = label.shownLines();
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)), c.cut);
        EXPECT_EQ(label.heightForWidth(300),
                  int(std::ceil(c.lines * QFontMetricsF(label.font()).lineSpacing())));
    }
}

TEST_F(PersonDetailViewTest, DeletingThePersonLeavesThePage)
{
    const Contact ann = store().createContact("Ann", std::nullopt, std::nullopt);
    const CallSession call =
        test::taggedMeeting("Call", test::thursdayMorning, std::nullopt, ann.id);
    model->setCallSessions({call});
    openPage(ann.id);
    test::child<QAction>(page, "personDetail.delete")->trigger();
    QMConfirmDialog* dialog = openDialog<QMConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(page->deleting(), ann);
    press(dialog, "Cancel");
    EXPECT_FALSE(page->deleting());
    EXPECT_EQ(stack->currentWidget(), page);
    EXPECT_EQ(pastCallTitles(), QStringList{"Call"});

    test::child<QAction>(page, "personDetail.delete")->trigger();
    press(openDialog<QMConfirmDialog>(), "Delete");
    settle();
    EXPECT_TRUE(stack->path().isEmpty());
    EXPECT_EQ(stack->currentWidget()->objectName(), "root");
    EXPECT_FALSE(AccountStore().contact(ann.id));
    EXPECT_FALSE(test::storedMeeting(call.id)->contactID);
}

TEST_F(PersonDetailViewTest, AMissingPersonShowsNothing)
{
    const Contact ann = store().createContact("Ann", std::nullopt, std::nullopt);
    model->setCallSessions(
        {test::taggedMeeting("Call", test::thursdayMorning, std::nullopt, ann.id)});
    openPage(ann.id);
    store().deleteContact(ann.id);
    refresh();
    EXPECT_EQ(page->windowTitle(), "Person");
    EXPECT_FALSE(test::child<QAction>(page, "personDetail.edit")->isEnabled());
    EXPECT_FALSE(test::child<QAction>(page, "personDetail.delete")->isEnabled());
    EXPECT_FALSE(shownChild("personDetail.content"));
    EXPECT_TRUE(pastCallTitles().isEmpty()) << "not even the meetings that still carry the id";
}

} // namespace
} // namespace quillmere
