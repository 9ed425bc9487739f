// Every screen at the size it opens at, in both appearances and with long, realistic texts: no
// text cut, every text readable against what lies behind it, no control over another. Each
// screen's picture is saved under screenshots/audit/ for a look by eye.

#include "LayoutAudit.h"

#include "ui/knowledge/KnowledgeTestSupport.h"
#include "ui/live/LiveTestSupport.h"
#include "ui/meetings/MeetingsTestSupport.h"

#include "app/DocumentLibrary.h"
#include "app/LiveLookups.h"
#include "platform/Preferences.h"
#include "records/AccountStore.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "ui/knowledge/AskInlineView.h"
#include "ui/knowledge/KnowledgeBaseView.h"
#include "ui/setup/Onboarding.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/shell/GateScreens.h"
#include "ui/shell/MainContent.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowRegistry.h"
#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <iostream>

using namespace quillmere;
using namespace quillmere::test;
using Status = CallSession::Status;

namespace {

const QString longTitle = QStringLiteral(
    "Quarterly pricing review with Northwind Traders procurement and the regional IT leads");

// A finished call with everything a long call leaves: summary, action items, facts, a
// transcript of many turns.
CallSession longMeeting(const std::optional<QUuid>& account)
{
    CallSession session = meetingWith(Status::done(), longTitle, thursdayMorning);
    MeetingSummary summary;
    summary.summary = QStringLiteral(
        "Northwind wants to move 240 seats from the legacy plan before their renewal in June. "
        "They are comparing us with two other vendors and asked for a written quote that "
        "separates onboarding from the yearly licence. Security review needs the data "
        "processing addendum and a list of sub-processors by the end of next week.");
    summary.actionItems = {
        {QUuid::createUuid(),
         "Send the written quote with onboarding priced separately",
         "Dana Whitfield",
         "Friday",
         false,
         {}},
        {QUuid::createUuid(),
         "Share the data processing addendum and the list of sub-processors with their "
         "security team before the review meeting",
         "Alex",
         "next Wednesday",
         false,
         {}},
        {QUuid::createUuid(), "Book a follow-up with the regional IT leads", {}, {}, true, {}},
    };
    summary.extractedFacts = {
        {QUuid::createUuid(), "240 seats on the legacy plan, renewal in June", true},
        {QUuid::createUuid(), "Budget approved up to 45 euros per seat and month", false},
    };
    session.meetingSummary = summary;
    session.finalTalkFraction = 0.42;
    session.accountID = account;
    session.notes = QStringLiteral("Ask about the Hamburg office rollout.");
    const QStringList lines = {
        "Thanks for making the time. Before we start, could you walk me through how your team "
        "handles onboarding today?",
        "Sure. Right now every new seat goes through a manual approval that takes about three "
        "days, which is the main thing we want to get rid of.",
        "That makes sense. With the premium plan the approval is automatic once the seat is "
        "inside an approved group.",
        "And what does the premium plan cost per seat if we commit for two years?",
    };
    for (int i = 0; i < 40; ++i)
        session.mergedTranscript.append(TranscriptTurn{
            QUuid::createUuid(), i % 2 ? QStringLiteral("Them") : QStringLiteral("You"),
            lines[i % lines.size()], i * 20.0, i * 20.0 + 18});
    return session;
}

// Audits the window in light, then in dark, saving both pictures; every fault is a failure.
void audit(QWidget* window, const QString& screen, const std::function<void()>& settleScreen = {})
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QMTheme::instance().setForcedAppearance(appearance);
        settle();
        if (settleScreen)
            settleScreen();
        QTest::qWait(250); // lets folds and scrolls end
        settle();
        const QString name = screen + (appearance == Appearance::light ? QStringLiteral("-light")
                                                                       : QStringLiteral("-dark"));
        std::cout << "audited " << name.toStdString() << " at " << window->width() << "x"
                  << window->height() << "\n";
        test::saveScreenshot(window, QStringLiteral("audit/") + name);
        for (const QString& failure : LayoutAudit(window, name).run())
            ADD_FAILURE() << failure.toStdString();
    }
    QMTheme::instance().setForcedAppearance(Appearance::light);
    settle();
}

// The main window's content at its opening size, with the update machinery it needs idle.
class MainWindowShown
{
public:
    MainContent& show(AppModel& model, QStringList& openedWindows)
    {
        ShellServices services = ShellServices::production();
        services.desktop.openUrl = [](const QUrl&) {};
        services.desktop.quit = [] {};
        services.exportAllMeetings = [](AppModel&) {};
        UpdateChecker::Environment checking;
        checking.isDevelopmentCopy = [] { return true; };
        checker_ = std::make_unique<UpdateChecker>(checking);
        PendingUpdateManager::Environment pending;
        pending.isDevelopmentCopy = [] { return true; };
        pending.applicationDirectory = testRoot() + QStringLiteral("/app");
        updates_ = std::make_unique<PendingUpdateManager>(pending);
        content_ = std::make_unique<MainContent>(
            model, *checker_, *updates_, services,
            [&openedWindows](const QString& id) { openedWindows << id; });
        QMTheme::instance().attachWindow(content_.get());
        content_->setAutoFillBackground(true);
        content_->resize(1000, 760);
        content_->show();
        settle();
        return *content_;
    }

    void selectSection(int row)
    {
        auto* list = content_->findChild<QListWidget*>(QStringLiteral("sidebar.list"));
        ASSERT_TRUE(list);
        list->setCurrentRow(row);
        settle();
    }

    // Before the model it shows.
    void close() { content_.reset(); }

private:
    std::unique_ptr<UpdateChecker> checker_;
    std::unique_ptr<PendingUpdateManager> updates_;
    std::unique_ptr<MainContent> content_;
};

class LayoutAuditTest : public LivePanelFixture
{
protected:
    void TearDown() override
    {
        mainWindow.close();
        QMTheme::instance().setForcedAppearance(Appearance::light);
        LivePanelFixture::TearDown();
    }

    // The main window's content at its opening size, on the given data.
    MainContent& showMainContent() { return mainWindow.show(*model, openedWindows); }

    void selectSection(int row) { mainWindow.selectSection(row); }

    // Meetings, an account and its people, as a user has after some weeks.
    void seedHistory()
    {
        AccountStore& accounts = model->accountStore();
        const Account account =
            accounts.createAccount(QStringLiteral("Northwind Traders International Holdings"));
        accountID = account.id;
        contactID = accounts
                        .createContact(QStringLiteral("Dana Whitfield-Oyelaran"),
                                       QStringLiteral("dana.whitfield-oyelaran@northwind.example"),
                                       account.id)
                        .id;
        accounts.createContact(QStringLiteral("Sam Okafor"), std::nullopt, account.id);
        accounts.createAccount(QStringLiteral("Contoso"));
        QList<CallSession> sessions;
        sessions << longMeeting(account.id);
        reviewed = sessions.first().id;
        sessions << meetingWith(Status::processing(), QStringLiteral("Weekly sync"),
                                thursdayMorning - 86400);
        sessions << meetingWith(
            Status::failed(QStringLiteral("The recording could not be read: the file is empty.")),
            QStringLiteral("Intro call with a very long title that keeps going on "
                           "and on past the end of the row"),
            thursdayMorning - 2 * 86400);
        model->setCallSessions(sessions);
        settle();
    }

    MainWindowShown mainWindow;
    QUuid accountID;
    QUuid contactID;
    QUuid reviewed;
};

} // namespace

namespace {

// Draws its words itself, as the pills and badges do, in its rectangle.
class PaintedPill : public QWidget
{
public:
    PaintedPill(QString words, QMColor::Token color) : words_(std::move(words)), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QMTheme::color(this, color_));
        p.drawText(rect(), Qt::AlignCenter, words_);
    }

private:
    QString words_;
    QMColor::Token color_;
};

} // namespace

// The audit itself: each kind of fault it is there for is reported, naming the widget.
TEST(LayoutAudit, ReportsCutTextPoorContrastAndOverlappingControls)
{
    ScreenFixture::fixSuiteSettings();
    ScreenFixture screen({400, 300});
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    screen.show(page);
    const auto place = [&](QWidget* widget, const QRect& geometry) {
        widget->setParent(page);
        widget->setGeometry(geometry);
        widget->show();
        return widget;
    };
    place(new QMText(QStringLiteral("Fits well")), {10, 10, 200, 30});
    auto* narrow = place(new QMText(QStringLiteral("Too long for its box")), {10, 50, 40, 30});
    narrow->setObjectName(QStringLiteral("narrow"));
    auto* faint = new QMText(QStringLiteral("Faint words"));
    faint->setColorToken(QMColor::Token::neutralFill);
    faint->setObjectName(QStringLiteral("faint"));
    place(faint, {10, 90, 200, 30});
    auto* first = new QPushButton(QStringLiteral("One"));
    first->setObjectName(QStringLiteral("first"));
    place(first, {10, 130, 120, 34});
    place(new QPushButton(QStringLiteral("Two")), {100, 140, 120, 34});
    auto* holder = place(new QWidget, {250, 10, 60, 20});
    auto* held = new QMText(QStringLiteral("Held"), holder);
    held->setObjectName(QStringLiteral("held"));
    held->setGeometry(0, 5, 60, 30);
    held->show();
    auto* elided = place(new QMText(QStringLiteral("Shortened on purpose")), {250, 60, 40, 30});
    elided->setProperty(elidedOnPurpose, true);
    auto* scroll = new QScrollArea;
    auto* tall = new QMText(QStringLiteral("Four lines of words\nin a scroll area\nthat shows "
                                           "barely\none of them"));
    tall->setObjectName(QStringLiteral("tall"));
    scroll->setWidget(tall);
    scroll->setWidgetResizable(true);
    place(scroll, {250, 100, 140, 34});
    auto* field = new QLineEdit(QStringLiteral("A title longer than the field that holds it"));
    field->setObjectName(QStringLiteral("field"));
    place(field, {250, 180, 100, 30});
    field->setCursorPosition(int(field->text().size()));
    // Painted by the widget itself: a pill too narrow for its words, and one in a faint colour.
    auto* narrowPill = place(new PaintedPill(QStringLiteral("Likely answer"), QMColor::Token::text),
                             {10, 180, 40, 20});
    narrowPill->setObjectName(QStringLiteral("narrowPill"));
    auto* faintPill = place(new PaintedPill(QStringLiteral("Faint"), QMColor::Token::neutralFill),
                            {10, 210, 120, 20});
    faintPill->setObjectName(QStringLiteral("faintPill"));
    ScreenFixture::settle();

    const QStringList failures = LayoutAudit(screen.window.get(), QStringLiteral("probe")).run();
    const auto reported = [&](const QString& what, const QString& name) {
        for (const QString& failure : failures)
            if (failure.startsWith(QStringLiteral("probe: ") + what) && failure.contains(name))
                return true;
        return false;
    };
    EXPECT_TRUE(reported("cut:", "[narrow]")) << failures.join('\n').toStdString();
    EXPECT_TRUE(reported("cut by", "[held]"));
    EXPECT_TRUE(reported("contrast", "[faint]"));
    EXPECT_TRUE(reported("overlaps", "[first]"));
    EXPECT_TRUE(reported("cut:", "[tall]"));
    EXPECT_TRUE(reported("cut: shows the end", "[field]"));
    EXPECT_TRUE(reported("painted \"Likely answer\" cut", "[narrowPill]"));
    EXPECT_TRUE(reported("painted \"Faint\" contrast", "[faintPill]"));
    EXPECT_EQ(failures.size(), 8) << failures.join('\n').toStdString();
}

TEST_F(LayoutAuditTest, MainWindowSectionsAndPages)
{
    makePanelModel();
    seedHistory();
    MainContent& main = showMainContent();
    const char* sections[] = {"meetings", "action-items", "knowledge-base", "accounts"};
    for (int row = 0; row < 4; ++row) {
        selectSection(row);
        audit(&main, QStringLiteral("main-") + QLatin1String(sections[row]));
    }
    selectSection(0);
    auto* stack = main.findChild<NavigationStack*>();
    ASSERT_TRUE(stack);
    stack->push(reviewed);
    settle();
    // The transcript unfolded, as a reader opens it.
    auto* transcript = main.findChild<QAbstractButton*>(QStringLiteral("transcript.header"));
    ASSERT_TRUE(transcript);
    transcript->click();
    settle();
    audit(&main, QStringLiteral("meeting"));
    // Scrolled down to the transcript's turns.
    auto* lines = main.findChild<QWidget*>(QStringLiteral("transcript.body"));
    ASSERT_TRUE(lines && lines->isVisible());
    auto* page = qobject_cast<QScrollArea*>(stack->currentWidget()->findChild<QScrollArea*>());
    ASSERT_TRUE(page);
    page->ensureWidgetVisible(lines, 0, 0);
    page->verticalScrollBar()->setValue(lines->mapTo(page->widget(), QPoint()).y());
    settle();
    audit(&main, QStringLiteral("meeting-transcript"));
    stack->push(AccountRoute{accountID});
    settle();
    audit(&main, QStringLiteral("account"));
    stack->push(PersonRoute{contactID});
    settle();
    audit(&main, QStringLiteral("person"));
}

TEST_F(LayoutAuditTest, AuxiliaryWindows)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    seedHistory();
    WindowRegistry windows(*model);
    const struct
    {
        const char* identifier;
        const char* screen;
    } cases[] = {
        {WindowIds::globalAsk, "ask"},
        {WindowIds::salesPack, "sales-pack"},
        {WindowIds::audioTest, "test-audio"},
        {WindowIds::callLanguages, "call-languages"},
    };
    for (const auto& c : cases) {
        QWidget* window = windows.open(QLatin1String(c.identifier));
        ASSERT_TRUE(window) << c.identifier;
        settle();
        audit(window, QLatin1String(c.screen));
        window->close();
        settle();
    }
}

TEST_F(LayoutAuditTest, LivePanelInEachState)
{
    makePanelModel();
    model->setSalesPackEnabled(true);
    showPanel();
    audit(panel, QStringLiteral("live-idle"));

    startFromPanel();
    model->setLiveTitle(longTitle);
    LiveAutoAnswer answered;
    answered.question = QStringLiteral("What does the premium plan cost per seat if we commit "
                                       "for two years?");
    QueryResult result;
    result.path = QueryPath::tier2Generated;
    result.answer = QStringLiteral("Forty euros per seat and month, billed yearly; a two-year "
                                   "commitment takes ten per cent off.");
    result.source = QStringLiteral("Pricing and discounts 2026.pdf");
    answered.result = result;
    LiveAutoAnswer pending;
    pending.question = QStringLiteral("Does onboarding include the regional offices?");
    // The answered card the newest, so that the panel follows it into view.
    model->liveLookups().setLiveAutoAnswers({pending, answered});
    settle();
    audit(panel, QStringLiteral("live-recording"));

    // The devices opened, and the microphone silent long enough for its warning.
    click("devices.header");
    for (int i = 0; i < 10; ++i)
        micLevel(0.0001f, 1.5);
    ASSERT_TRUE(model->micSendingSilence());
    audit(panel, QStringLiteral("live-devices-warning"));

    click("livePanel.pause");
    ASSERT_TRUE(shown("livePanel.pausedFooter"));
    audit(panel, QStringLiteral("live-paused"));
}

TEST_F(LayoutAuditTest, OnboardingSteps)
{
    makePanelModel();
    const char* steps[] = {"agreement",  "role",      "languages",    "permissions",
                           "audio-test", "documents", "try-question", "ready"};
    for (int step = 0; step < Onboarding::stepCount; ++step) {
        Preferences::remove(QString());
        if (step > 0)
            TermsAgreement::accept(QStringLiteral("earlier"));
        Preferences::setInt(Onboarding::stepKey, step);
        ScreenFixture screen({1000, 760});
        screen.show(ScreenFactory::onboarding(
            *model, [] {}, [] {}));
        audit(screen.window.get(), QStringLiteral("onboarding-") + QLatin1String(steps[step]));
    }
}

TEST_F(LayoutAuditTest, StartUpGate)
{
    makePanelModel(); // the updated terms take the model's desktop
    const QString failed = QStringLiteral(
        "Quillmere's local model server couldn't start: execvp: No such file or directory "
        "(/home/someone/.local/share/Quillmere/runtime/bin/llama-server). Reinstall Quillmere "
        "or use Send feedback in the Help menu.");
    const QString paused = QStringLiteral(
        "Quillmere's download server didn't provide the list of AI models (error 503). This "
        "isn't your connection; Quillmere will keep trying. If it continues, use Send feedback "
        "in the Help menu.");
    const struct
    {
        const char* screen;
        std::function<QWidget*()> make;
    } cases[] = {
        {"gate-starting", [] { return GateScreens::startupProgress(); }},
        {"gate-couldnt-start", [&] { return GateScreens::startupError(failed); }},
        {"gate-copying",
         [] {
             return GateScreens::copyProgress(
                 QStringLiteral("gemma4-e2b-instruct-q4_k_m-with-a-long-name.gguf"), 3, 4);
         }},
        {"gate-download",
         [] {
             auto* screen = new DownloadProgressScreen;
             screen->setFigures(1'234'567'890, 4'567'890'123, std::nullopt);
             return screen;
         }},
        {"gate-download-paused",
         [&] {
             auto* screen = new DownloadProgressScreen;
             screen->setFigures(0, 0, paused);
             return screen;
         }},
        {"gate-updated-terms",
         [&] {
             return ScreenFactory::updatedTerms(
                 *model, [] {}, [] {});
         }},
    };
    for (const auto& c : cases) {
        ScreenFixture screen({1000, 760});
        screen.show(c.make());
        audit(screen.window.get(), QLatin1String(c.screen));
    }
}

namespace {

// The knowledge screens with documents listed and an answer given, on a knowledge base that runs
// on the llama stand-in.
class KnowledgeAuditTest : public KnowledgeScreensFixture
{
protected:
    void SetUp() override
    {
        KnowledgeScreensFixture::SetUp();
        for (const char* file : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        setReplies({QJsonObject{{"contains", "premium"}, {"vector", vectorOf({{0, 1}})}}});
        makeScreenModel();
    }
    void TearDown() override
    {
        mainWindow.close();
        QMTheme::instance().setForcedAppearance(Appearance::light);
        KnowledgeScreensFixture::TearDown();
    }

    // Two pasted documents with long names and a connected folder of one note, imported whole.
    void addDocuments()
    {
        DocumentLibrary& library = model->documentLibrary();
        const auto paste = [&](const QString& name, const QString& text) {
            library.setDocumentName(name);
            library.setDocumentText(text);
            library.ingestDocument();
            ASSERT_TRUE(test::waitUntil([&] { return !library.isIngesting(); }, 30000));
        };
        paste(QStringLiteral("Pricing and discounts 2026 for the enterprise and premium plans"),
              QStringLiteral("The premium plan costs forty euros per seat and month, billed "
                             "yearly. A two-year commitment takes ten per cent off."));
        paste(QStringLiteral("Security review answers"),
              QStringLiteral("Data is processed in Frankfurt. The list of sub-processors is "
                             "attached to the data processing addendum."));
        const QString folder = testRoot() + QStringLiteral("/Sales playbook");
        writeFile(folder + QStringLiteral("/Objection handling for procurement teams.md"),
                  "# Objections\nWhen they compare vendors, lead with the onboarding time.\n");
        ASSERT_TRUE(library.connectFolder(QUrl::fromLocalFile(folder)));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return library.importTotal() == 0 && library.processingDocumentNames().isEmpty();
            },
            30000));
        ASSERT_EQ(library.knowledgeBaseDocuments().size(), 3);
        settle();
    }

    MainWindowShown mainWindow;
    QStringList openedWindows;
};

} // namespace

TEST_F(KnowledgeAuditTest, DocumentsListedAndTheirContents)
{
    addDocuments();
    if (HasFatalFailure())
        return;
    MainContent& main = mainWindow.show(*model, openedWindows);
    mainWindow.selectSection(2);
    audit(&main, QStringLiteral("main-knowledge-base-documents"));

    // Scrolled down to the documents.
    auto* view = main.findChild<KnowledgeBaseView*>();
    ASSERT_TRUE(view);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    audit(&main, QStringLiteral("main-knowledge-base-sources"));

    const KBDocument& document = model->documentLibrary().knowledgeBaseDocuments().first();
    QDialog* sheet = KnowledgeBaseView::makeContentsSheet(document, view);
    sheet->show();
    auto* text = test::child<QPlainTextEdit>(sheet, "kbContentsText");
    ASSERT_TRUE(test::waitUntil([&] { return text->toPlainText() == document.extractedText; }));
    audit(sheet, QStringLiteral("knowledge-base-contents"));
    sheet->close();
}

TEST_F(KnowledgeAuditTest, AskWithAnAnswer)
{
    test::await(model->knowledgeBase()->ingest(
        "The premium plan costs forty euros per seat and month, billed yearly; a two-year "
        "commitment takes ten per cent off.",
        "Pricing and discounts 2026.pdf", QUuid::createUuid()));
    WindowRegistry windows(*model);
    QWidget* window = windows.open(QLatin1String(WindowIds::globalAsk));
    ASSERT_TRUE(window);
    auto* input = test::child<QLineEdit>(window, "askInput");
    input->setText(QStringLiteral("What does the premium plan cost per seat if we commit for two "
                                  "years?"));
    QTest::keyClick(input, Qt::Key_Return);
    auto* box = test::child<AskInlineView>(window, "askInline");
    ASSERT_TRUE(test::waitUntil([&] { return !box->session().history().isEmpty(); }, 20000));
    audit(window, QStringLiteral("ask-answered"));
    window->close();
    settle();
}
