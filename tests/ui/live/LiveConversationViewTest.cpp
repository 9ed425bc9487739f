// The live question cards and the ask row on a real application model: seeded cards for the
// layout and scrolling rules, and a call on a private sound server whose questions the
// knowledge base answers on the stand-in llama-server.

#include "ui/live/LiveConversationView.h"

#include "LiveTestSupport.h"
#include "app/AppModelParts.h"
#include "app/LiveLookups.h"
#include "knowledge/KnowledgeBase.h"
#include "runtime/ModelDownloader.h"
#include "transcription/LiveTranscriber.h"
#include "ui/design/QMCheckingPill.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/live/LiveCardWidget.h"
#include "ui/live/LiveRegion.h"
#include "ui/live/LiveSymbolButton.h"

#include "support/Await.h"
#include "support/Files.h"
#include "support/ModelFileServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

using namespace quillmere;
using quillmere::test::settle;
using Origin = LiveAutoAnswer::Origin;
using test::waitUntil;

namespace {

const struct
{
    const char* name;
    const char* text;
    const char* word; // the word that gives a text the document's vector
} documents[] = {
    {"Premium.txt", "The premium plan costs 40 euros per seat and month.", "premium"},
    {"Seats.txt", "Every plan includes ten seats.", "seats"},
    {"Renewal.txt", "Contracts renew every twelve months unless cancelled.", "renew"},
};

QJsonArray vector(std::initializer_list<std::pair<int, double>> entries)
{
    QJsonArray values;
    for (int i = 0; i < 768; ++i) {
        double value = 0;
        for (const auto& [index, v] : entries)
            value = index == i ? v : value;
        values.append(value);
    }
    return values;
}

LiveAutoAnswer makeCard(Origin origin, const QString& question,
                        std::optional<QueryResult> result = std::nullopt)
{
    LiveAutoAnswer card;
    card.id = QUuid::createUuid();
    card.origin = origin;
    card.question = question;
    card.result = std::move(result);
    return card;
}

QueryResult answered(QueryPath path, const QString& answer, std::optional<QString> source,
                     bool mayNotAnswer = false, bool checkPending = false)
{
    QueryResult result;
    result.path = path;
    result.answer = answer;
    result.source = std::move(source);
    result.mayNotAnswer = mayNotAnswer;
    result.checkPending = checkPending;
    return result;
}

} // namespace

class LiveConversationViewTest : public test::LivePanelFixture
{
protected:
    void SetUp() override
    {
        LivePanelFixture::SetUp();
        test::installStandins({"llama-server"});
        test::writeFile(AppPaths::path("models/nomic-embed-v2.gguf"), "model\n");
        log = test::testRoot() + "/llama.log";
        fixture = test::testRoot() + "/llama-fixture.json";
        QFile::remove(log);
        QFile::remove(fixture);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(log));
        qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixture));
        files.setManifest(R"({"models": []})");
    }
    void TearDown() override
    {
        delete view.data();
        if (model)
            test::quit(*model);
        LivePanelFixture::TearDown();
        qunsetenv("LLAMA_STANDIN_LOG");
        qunsetenv("LLAMA_STANDIN_FIXTURE");
    }

    // The view alone, at the width the panel gives it.
    LiveConversationView& showView(int height = 420)
    {
        if (!model)
            makePanelModel();
        view = new LiveConversationView(*model);
        QMTheme::instance().attachWindow(view);
        view->setAutoFillBackground(true);
        view->resize(248, height);
        view->show();
        settle();
        return *view;
    }

    // The stand-in's replies: `embedding` rules go before the documents' own vectors.
    void setFixture(const QJsonArray& embedding, const QJsonArray& chat = {})
    {
        QJsonArray rules = embedding;
        for (int i = 0; std::cmp_less(i, std::size(documents)); ++i)
            rules.append(
                QJsonObject{{"contains", documents[i].word}, {"vector", vector({{i, 1}})}});
        QFile file(fixture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"embedding", QJsonObject{{"rules", rules}}},
                                             {"chat", QJsonObject{{"rules", chat}}}})
                       .toJson());
    }

    // Servers running and the three documents in the knowledge base.
    void makeReadyModel()
    {
        makePanelModel();
        model->modelDownloader().setManifestUrl(QUrl(files.url("/manifest.json")));
        model->startServersIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return model->serversReady(); }, 30000))
            << model->serverError().value_or("").toStdString();
        setFixture({});
        for (const auto& document : documents)
            test::await(
                model->knowledgeBase()->ingest(document.text, document.name, QUuid::createUuid()));
    }

    void seed(const QList<LiveAutoAnswer>& cards)
    {
        model->liveLookups().setLiveAutoAnswers(cards);
        settle();
    }
    void append(const LiveAutoAnswer& card)
    {
        seed(model->liveLookups().liveAutoAnswers() + QList{card});
    }
    // Gives the card `id` its result in the model.
    void answer(const QUuid& id, const QueryResult& result)
    {
        QList<LiveAutoAnswer> cards = model->liveLookups().liveAutoAnswers();
        for (LiveAutoAnswer& card : cards)
            card.result = card.id == id ? std::optional(result) : card.result;
        seed(cards);
    }

    LiveCardWidget* cardWidget(const QUuid& id) const
    {
        return root()->findChild<LiveCardWidget*>("card/" + id.toString(QUuid::WithoutBraces));
    }
    template <typename T = QWidget> T* part(const QUuid& id, const char* name) const
    {
        LiveCardWidget* card = cardWidget(id);
        return card ? card->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool partShown(const QUuid& id, const char* name) const
    {
        const QWidget* widget = part(id, name);
        return widget && widget->isVisible();
    }
    QString partText(const QUuid& id, const char* name) const
    {
        const auto* text = part<QMText>(id, name);
        return text ? text->text() : QString();
    }
    // Every text a card shows, in one string.
    QString shownTexts(const QUuid& id) const
    {
        QStringList texts;
        for (const QMText* text : cardWidget(id)->findChildren<QMText*>())
            if (text->isVisible())
                texts << text->text();
        return texts.join(" | ");
    }

    QWidget* root() const { return view ? static_cast<QWidget*>(view) : panel.data(); }
    LiveConversationView* conversation() const
    {
        return root()->findChild<LiveConversationView*>()
                   ? root()->findChild<LiveConversationView*>()
                   : view.data();
    }
    QWidget* viewPart(const char* name) const
    {
        return root()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    bool pillShown() const { return viewPart("conversation.newQuestionPill")->isVisible(); }
    QScrollBar* bar() const
    {
        return test::child<QScrollArea>(conversation(), "conversation.scroll")->verticalScrollBar();
    }
    // The end marker's lower edge, measured from the top of the visible area.
    int markerBottom() const
    {
        return viewPart("conversation-bottom")->geometry().bottom() + 1 - bar()->value();
    }
    int viewportHeight() const
    {
        return test::child<QScrollArea>(conversation(), "conversation.scroll")
            ->viewport()
            ->height();
    }
    bool followed() const
    {
        return !conversation()->isScrolling() && markerBottom() == viewportHeight();
    }
    // Lets a scroll that should not happen have its chance.
    void pause()
    {
        QTest::qWait(300);
        settle();
    }
    void scrollTo(int value)
    {
        bar()->setValue(value);
        settle();
    }

    // Twelve answered cards of the other side: more than the area shows.
    QList<LiveAutoAnswer> tallList()
    {
        QList<LiveAutoAnswer> cards;
        for (int i = 0; i < 12; ++i)
            cards << makeCard(Origin::them, QString("Question %1?").arg(i),
                              answered(QueryPath::tier1Instant,
                                       "An answer of two lines or so, "
                                       "long enough to wrap.",
                                       "Prices.pdf"));
        return cards;
    }

    QPointer<LiveConversationView> view;
    QString log;
    QString fixture;
    test::ModelFileServer files;
};

TEST_F(LiveConversationViewTest, CardsOfTheThreeOriginsLineUpAndKeepTheirWidgets)
{
    makePanelModel();
    const QString longQuestion = "Could you tell me how the premium plan is priced for a team of "
                                 "forty people over three years?";
    const QList<LiveAutoAnswer> cards{
        makeCard(Origin::them, longQuestion),
        makeCard(Origin::youSaid, "Let me check the seats"),
        makeCard(Origin::typed, "<b>Renewal</b> & terms?"),
    };
    model->liveLookups().setLiveAutoAnswers(cards);
    showView();
    EXPECT_FALSE(viewPart("conversation.hint")->isVisible());
    ASSERT_EQ(view->cards().size(), 3);

    const struct
    {
        const char* text;
        QVariant symbol;
        const char* color;
        bool own;
    } expected[] = {
        {"Detected", "waveform.badge.magnifyingglass", "accent", false},
        {"You said", "mic", "textMuted", true},
        {"You asked", "", "textMuted", true},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QUuid id = cards[i].id;
        LiveCardWidget* card = cardWidget(id);
        ASSERT_TRUE(card);
        EXPECT_EQ(view->cards()[i], card);
        QWidget* origin = part(id, "card.origin");
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->findChild<QMText*>()->text(), expected[i].text);
        EXPECT_EQ(origin->property("qmSymbol"), expected[i].symbol);
        EXPECT_EQ(origin->property("qmColor").toString(), expected[i].color);
        auto* remove = part<LiveSymbolButton>(id, "card.remove");
        ASSERT_TRUE(remove);
        EXPECT_EQ(remove->symbol(), "xmark.circle.fill");
        EXPECT_EQ(remove->accessibleName(), "Remove");
        // The question verbatim, markup and all.
        EXPECT_EQ(partText(id, "card.question"), cards[i].question);

        // Own questions at the trailing edge, the other side's at the leading edge, with at
        // least 40 free on the far side.
        const QRect bubble(part(id, "card.bubble")->mapTo(card, QPoint()),
                           part(id, "card.bubble")->size());
        const QRect label(origin->mapTo(card, QPoint()), origin->size());
        const QRect cross(remove->mapTo(card, QPoint()), remove->size());
        EXPECT_EQ(cross.right(), card->width() - 1) << "the remove control at the trailing edge";
        if (expected[i].own) {
            EXPECT_EQ(bubble.right(), card->width() - 1);
            EXPECT_GE(bubble.left(), 40);
            EXPECT_LT(label.right(), cross.left());
            EXPECT_GT(label.left(), card->width() / 2) << "the label beside the control";
            EXPECT_EQ(part(id, "card.bubble")->property("qmColor").toString(), "accentWash");
        } else {
            EXPECT_EQ(bubble.left(), 0);
            EXPECT_LE(bubble.right(), card->width() - 1 - 40);
            EXPECT_EQ(label.left(), 0);
            EXPECT_EQ(part(id, "card.bubble")->property("qmColor").toString(), "surface2");
        }
    }
    EXPECT_GT(part(cards[0].id, "card.bubble")->height(),
              part(cards[1].id, "card.bubble")->height())
        << "a long question wraps";
    test::saveScreenshot(view, "live-conversation-origins");

    // Removing the middle card keeps the others, in order, with their widgets.
    LiveCardWidget* first = cardWidget(cards[0].id);
    LiveCardWidget* last = cardWidget(cards[2].id);
    part<LiveSymbolButton>(cards[1].id, "card.remove")->click();
    settle();
    ASSERT_EQ(model->liveLookups().liveAutoAnswers().size(), 2);
    EXPECT_EQ(model->liveLookups().liveAutoAnswers()[0].id, cards[0].id);
    EXPECT_EQ(model->liveLookups().liveAutoAnswers()[1].id, cards[2].id);
    EXPECT_EQ(view->cards(), (QList<LiveCardWidget*>{first, last}));
    EXPECT_FALSE(cardWidget(cards[1].id));
}

TEST_F(LiveConversationViewTest, TheAnswerAreaFollowsTheResult)
{
    makePanelModel();
    const LiveAutoAnswer asked = makeCard(Origin::them, "What does the premium plan cost?");
    model->liveLookups().setLiveAutoAnswers({asked});
    showView(560);
    const QUuid id = asked.id;

    // Looking.
    EXPECT_TRUE(partShown(id, "card.looking"));
    EXPECT_TRUE(part(id, "card.looking")->findChild<QMSpinner*>()->isSpinning());
    EXPECT_EQ(shownTexts(id), "Detected | What does the premium plan cost? | "
                              "Looking in your documents\u2026");

    // Answered, the check still running: the checking pill and the bare source.
    answer(id, answered(QueryPath::tier1Instant, "40 euros per seat and month.", "Premium.txt",
                        false, true));
    EXPECT_FALSE(partShown(id, "card.looking"));
    EXPECT_TRUE(qobject_cast<QMCheckingPill*>(part(id, "card.pill")));
    EXPECT_TRUE(partShown(id, "card.pill"));
    EXPECT_EQ(partText(id, "card.answer"), "40 euros per seat and month.");
    EXPECT_EQ(partText(id, "card.source"), "Premium.txt");
    EXPECT_TRUE(partShown(id, "card.source"));

    // The check found it may not answer: the sentence and a closed disclosure.
    answer(id, answered(QueryPath::tier1Instant, "40 euros per seat and month.", "Premium.txt",
                        true, false));
    EXPECT_TRUE(partShown(id, "card.doubtful"));
    EXPECT_FALSE(partShown(id, "card.answer"));
    EXPECT_FALSE(partShown(id, "card.pill"));
    EXPECT_FALSE(partShown(id, "card.closestContent"));
    auto* disclosure = part<QMDisclosureButton>(id, "card.closestDisclosure");
    ASSERT_TRUE(disclosure);
    EXPECT_FALSE(disclosure->isOpen());
    disclosure->click();
    settle();
    EXPECT_TRUE(partShown(id, "card.closestContent"));
    EXPECT_EQ(partText(id, "card.closestAnswer"), "40 euros per seat and month.");
    EXPECT_EQ(partText(id, "card.closestSource"), "Source: Premium.txt") << "prefixed for tier 1";

    // Other cards come and get answers: the open disclosure stays open on the same widget.
    LiveCardWidget* widget = cardWidget(id);
    const LiveAutoAnswer failed = makeCard(Origin::typed, "What is the <b>price</b> & more?");
    const LiveAutoAnswer likely = makeCard(Origin::youSaid, "Let me check the seats");
    const LiveAutoAnswer markup = makeCard(Origin::typed, "Which tags?");
    append(failed);
    append(likely);
    append(markup);
    answer(failed.id,
           answered(QueryPath::noMatch, "Query failed: connection refused", "Prices.pdf"));
    answer(likely.id, answered(QueryPath::tier2Generated, "Probably ten.", std::nullopt));
    answer(markup.id,
           answered(QueryPath::tier2Generated, "Use <b>bold</b> &amp; <i>this</i>", "A&B.txt"));
    EXPECT_EQ(cardWidget(id), widget);
    EXPECT_TRUE(widget->closestInformationOpen());
    EXPECT_TRUE(partShown(id, "card.closestContent"));

    // No match: the fixed sentence only, never the error or the source.
    EXPECT_EQ(shownTexts(failed.id),
              "You asked | What is the <b>price</b> & more? | "
              "I couldn't find anything in your documents that answers this.");
    // A generated answer: the neutral pill, no source line without a source.
    auto* pill = part<QMConfidencePill>(likely.id, "card.pill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), QString::fromUtf8("Likely answer \u2013 check the source"));
    EXPECT_EQ(pill->tone(), QMConfidencePill::Tone::neutral);
    EXPECT_FALSE(partShown(likely.id, "card.source"));
    // Markup in an answer and a source shows as written.
    EXPECT_EQ(partText(markup.id, "card.answer"), "Use <b>bold</b> &amp; <i>this</i>");
    EXPECT_EQ(partText(markup.id, "card.source"), "Source: A&B.txt");

    // The check passes on a later result: the confident pill replaces the disclosure.
    answer(id, answered(QueryPath::tier1Instant, "40 euros per seat and month.", "Premium.txt"));
    pill = part<QMConfidencePill>(id, "card.pill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), "High confidence");
    EXPECT_EQ(pill->tone(), QMConfidencePill::Tone::confident);
    EXPECT_FALSE(partShown(id, "card.doubtful"));
    bar()->setValue(0);
    settle();
    test::saveScreenshot(view, "live-conversation-answers-light");
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    settle();
    test::saveScreenshot(view, "live-conversation-answers-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);
}

TEST_F(LiveConversationViewTest, TheHintShowsOnlyWithoutCards)
{
    showView();
    QWidget* hint = viewPart("conversation.hint");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(static_cast<QMText*>(hint)->text(),
              "Questions the other person asks show up here with answers from your documents. "
              "You can also ask your own below.");
    EXPECT_TRUE(view->scrollState().atBottom()) << "the marker lies just below the hint";
    EXPECT_EQ(view->scrollState().viewportHeight(), viewportHeight());
    test::saveScreenshot(view, "live-conversation-empty");

    const LiveAutoAnswer card = makeCard(Origin::them, "How many seats?");
    append(card);
    EXPECT_FALSE(hint->isVisible());
    part<LiveSymbolButton>(card.id, "card.remove")->click();
    settle();
    EXPECT_TRUE(model->liveLookups().liveAutoAnswers().isEmpty());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(pillShown());
}

TEST_F(LiveConversationViewTest, FollowsTheNewestCardOrOffersThePill)
{
    makePanelModel();
    model->liveLookups().setLiveAutoAnswers(tallList());
    showView();
    ASSERT_GT(bar()->maximum(), 300);
    EXPECT_EQ(bar()->value(), 0) << "no scroll on appearing";
    EXPECT_FALSE(pillShown());

    // At the end, a new card is followed.
    scrollTo(bar()->maximum());
    EXPECT_TRUE(view->scrollState().atBottom());
    const LiveAutoAnswer heard = makeCard(Origin::them, "And the onboarding?");
    append(heard);
    EXPECT_TRUE(waitUntil([&] { return followed(); }));
    EXPECT_FALSE(pillShown());

    // Its answer arrives: the grown card stays in view.
    const int before = bar()->maximum();
    answer(heard.id, answered(QueryPath::tier2Generated,
                              "Onboarding takes two weeks with a named contact person, and "
                              "longer for teams above fifty.",
                              "Onboarding.pdf"));
    ASSERT_GT(bar()->maximum(), before);
    EXPECT_TRUE(waitUntil([&] { return followed(); }));

    // Scrolled up: a detected question shows the pill and nothing moves.
    scrollTo(0);
    EXPECT_FALSE(view->scrollState().atBottom());
    append(makeCard(Origin::them, "What about support?"));
    pause();
    EXPECT_TRUE(pillShown());
    EXPECT_EQ(bar()->value(), 0);
    const LiveAutoAnswer said = makeCard(Origin::youSaid, "Let me check the support hours");
    append(said);
    pause();
    EXPECT_TRUE(pillShown());
    EXPECT_EQ(bar()->value(), 0);
    // The last answer while scrolled up moves nothing either.
    answer(said.id, answered(QueryPath::tier1Instant, "Nine to five.", std::nullopt));
    pause();
    EXPECT_EQ(bar()->value(), 0);
    auto* pill = viewPart("conversation.newQuestionPill");
    const QRect area(test::child<QScrollArea>(view, "conversation.scroll")->geometry());
    EXPECT_EQ(pill->geometry().bottom(), area.bottom() - 6) << "6 above the area's lower edge";
    EXPECT_NEAR(pill->geometry().center().x(), area.center().x(), 1);
    EXPECT_EQ(pill->property("qmSymbol").toString(), "arrow.down");
    test::saveScreenshot(view, "live-conversation-pill");

    // The pill leads to the end and goes.
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_FALSE(pillShown());
    EXPECT_TRUE(waitUntil([&] { return followed(); }));
    EXPECT_FALSE(pillShown());

    // Removing a card while scrolled up also shows the pill.
    scrollTo(0);
    model->liveLookups().dismissLiveAutoAnswer(model->liveLookups().liveAutoAnswers().first().id);
    settle();
    EXPECT_TRUE(pillShown());

    // Scrolling down by hand to within 24 of the marker's top hides it.
    const auto markerTop = [&] { return markerBottom() - 1; };
    scrollTo(bar()->value() + markerTop() - viewportHeight() - 30);
    EXPECT_EQ(markerTop(), viewportHeight() + 30);
    EXPECT_FALSE(view->scrollState().atBottom());
    EXPECT_TRUE(pillShown());
    // (The area the marker is measured against is the one seen with the pill's strip; once the
    // pill goes, the strip gives its height back to the cards.)
    const int withStrip = viewportHeight();
    scrollTo(bar()->value() + 6);
    EXPECT_TRUE(view->scrollState().atBottom());
    EXPECT_FALSE(pillShown());
    EXPECT_GT(viewportHeight(), withStrip);

    // Emptied while scrolled up: the marker comes into view with the hint, so the pill the
    // change of count asked for goes again.
    scrollTo(0);
    seed({});
    EXPECT_TRUE(view->scrollState().atBottom());
    EXPECT_FALSE(pillShown());
}

TEST_F(LiveConversationViewTest, TypedQuestionsAreTrimmedAndAlwaysBroughtIntoView)
{
    makePanelModel();
    model->liveLookups().setLiveAutoAnswers(tallList());
    showView();
    auto* input = static_cast<QLineEdit*>(viewPart("conversation.input"));
    auto* ask = static_cast<LiveSymbolButton*>(viewPart("conversation.askButton"));
    EXPECT_EQ(input->placeholderText(), QString::fromUtf8("Ask anything\u2026"));
    EXPECT_EQ(ask->symbol(), "arrow.up.circle.fill");
    EXPECT_EQ(ask->accessibleName(), "Ask");
    EXPECT_FALSE(ask->isEnabled());
    EXPECT_EQ(ask->colorToken(), QMColor::Token::textMuted);

    // Only spaces: nothing happens, the spaces stay, the button is muted.
    QTest::keyClicks(input, "   ");
    EXPECT_FALSE(ask->isEnabled());
    QTest::keyClick(input, Qt::Key_Return);
    view->submit();
    settle();
    EXPECT_EQ(input->text(), "   ");
    EXPECT_EQ(model->liveLookups().liveAutoAnswers().size(), 12);

    // Scrolled up, a typed question with spaces around it: a card without them, brought into
    // view, and an empty field.
    ASSERT_EQ(bar()->value(), 0);
    QTest::keyClicks(input, "q  ");
    EXPECT_TRUE(ask->isEnabled());
    EXPECT_EQ(ask->colorToken(), QMColor::Token::accent);
    QTest::keyClick(input, Qt::Key_Return);
    settle();
    EXPECT_EQ(input->text(), "");
    EXPECT_FALSE(ask->isEnabled());
    ASSERT_EQ(model->liveLookups().liveAutoAnswers().size(), 13);
    EXPECT_EQ(model->liveLookups().liveAutoAnswers().last().question, "q");
    EXPECT_EQ(model->liveLookups().liveAutoAnswers().last().origin, Origin::typed);
    EXPECT_TRUE(waitUntil([&] { return followed(); }));
    EXPECT_FALSE(pillShown());

    // The same question again is a card of its own; the button submits too.
    scrollTo(0);
    input->setText("q");
    ask->click();
    settle();
    ASSERT_EQ(model->liveLookups().liveAutoAnswers().size(), 14);
    EXPECT_EQ(model->liveLookups().liveAutoAnswers().last().question, "q");
    EXPECT_TRUE(waitUntil([&] { return followed(); }));

    // Pasted line breaks enable the button; submitting them empties the field, no card.
    input->setText("\n\n");
    EXPECT_TRUE(ask->isEnabled());
    ask->click();
    settle();
    EXPECT_EQ(input->text(), "");
    EXPECT_EQ(model->liveLookups().liveAutoAnswers().size(), 14);
    test::saveScreenshot(view, "live-conversation-typed");
}

TEST_F(LiveConversationViewTest, ACallsQuestionsAreAnsweredOnTheCardsOfThePanel)
{
    makeReadyModel();
    // The spoken question's lookup and the answer checks are held until the test releases
    // them, so the looking card and the checking pill are seen however loaded the machine is.
    const QString lookupRelease = test::testRoot() + "/release-lookup";
    const QString checkRelease = test::testRoot() + "/release-checks";
    const QJsonArray slowPremium{QJsonObject{{"contains", "premium plan cost"},
                                             {"releasedBy", lookupRelease},
                                             {"vector", vector({{0, 1}})}}};
    const QJsonObject slowCheck{{"contains", "Decide whether the answer actually"},
                                {"releasedBy", checkRelease}};
    setFixture(slowPremium, {slowCheck});
    showPanel();
    startFromPanel();
    auto* conversation = askSection()->findChild<LiveConversationView*>();
    ASSERT_TRUE(conversation) << "the panel's questions are the conversation view";
    const auto cardOf = [&](const QString& question) -> std::optional<LiveAutoAnswer> {
        for (const LiveAutoAnswer& card : model->liveLookups().liveAutoAnswers())
            if (card.question == question)
                return card;
        return std::nullopt;
    };
    const auto checked = [&](const QString& question) {
        const auto card = cardOf(question);
        return card && card->result && !card->result->checkPending;
    };

    // A question typed while the spoken lookup runs is answered first.
    Q_EMIT AppModelParts::liveTranscriber(*model).utteranceComplete(
        "What does the premium plan cost?");
    ASSERT_TRUE(waitUntil([&] { return cardOf("What does the premium plan cost?").has_value(); }));
    settle();
    const QUuid spoken = cardOf("What does the premium plan cost?")->id;
    EXPECT_TRUE(partShown(spoken, "card.looking"));
    auto* input = find<QLineEdit>("conversation.input");
    QTest::keyClicks(input, "How many seats are included?");
    QTest::keyClick(input, Qt::Key_Return);
    settle();
    const QUuid typed = cardOf("How many seats are included?")->id;
    ASSERT_TRUE(waitUntil(
        [&] {
            return qobject_cast<QMCheckingPill*>(part(typed, "card.pill")) &&
                   partShown(typed, "card.pill");
        },
        30000))
        << "the check runs after the answer shows";
    EXPECT_TRUE(partShown(spoken, "card.looking")) << "the spoken lookup still runs";
    EXPECT_TRUE(partText(typed, "card.answer").endsWith("Every plan includes ten seats."));
    EXPECT_EQ(partText(typed, "card.source"), "Seats.txt");
    test::writeFile(checkRelease, "");
    ASSERT_TRUE(waitUntil([&] { return checked("How many seats are included?"); }, 30000));
    settle();
    auto* pill = part<QMConfidencePill>(typed, "card.pill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), "High confidence");
    test::writeFile(lookupRelease, "");
    ASSERT_TRUE(waitUntil([&] { return checked("What does the premium plan cost?"); }, 30000));
    settle();
    EXPECT_TRUE(partText(spoken, "card.answer")
                    .endsWith("The premium plan costs 40 euros per seat and month."));

    // A passage that fits the question only loosely: a likely answer with its source.
    setFixture({QJsonObject{{"contains", "ballpark"}, {"vector", vector({{0, 0.5}, {7, 0.866}})}}});
    QTest::keyClicks(input, "What is the ballpark figure?");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return checked("What is the ballpark figure?"); }, 30000));
    settle();
    const QUuid loose = cardOf("What is the ballpark figure?")->id;
    pill = part<QMConfidencePill>(loose, "card.pill");
    ASSERT_TRUE(pill) << shownTexts(loose).toStdString();
    EXPECT_EQ(pill->tone(), QMConfidencePill::Tone::neutral);
    EXPECT_EQ(partText(loose, "card.source"), "Source: Premium.txt");

    // The check doubts the answer: the sentence, the answer behind the disclosure.
    setFixture({}, {QJsonObject{{"contains", "Decide whether the answer actually"},
                                {"content", R"({"asked": "the term", "same": false})"}}});
    QTest::keyClicks(input, "When does the contract renew?");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return checked("When does the contract renew?"); }, 30000));
    settle();
    const QUuid doubted = cardOf("When does the contract renew?")->id;
    EXPECT_TRUE(partShown(doubted, "card.doubtful"));
    EXPECT_FALSE(partShown(doubted, "card.closestContent"));
    part<QMDisclosureButton>(doubted, "card.closestDisclosure")->click();
    settle();
    EXPECT_TRUE(partText(doubted, "card.closestAnswer")
                    .endsWith("Contracts renew every twelve months unless cancelled."));
    EXPECT_EQ(partText(doubted, "card.closestSource"), "Source: Renewal.txt");

    // Nothing in the documents, and a failed lookup: the same fixed sentence.
    setFixture({QJsonObject{{"contains", "weather"}, {"vector", vector({{40, 1}})}},
                QJsonObject{{"contains", "garbled"}, {"status", 200}, {"body", "no vector"}}});
    QTest::keyClicks(input, "How is the weather?");
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, "What is the garbled price?");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return checked("How is the weather?"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return checked("What is the garbled price?"); }, 30000));
    settle();
    const QString noMatch = "I couldn't find anything in your documents that answers this.";
    const QUuid failed = cardOf("What is the garbled price?")->id;
    EXPECT_TRUE(cardOf("What is the garbled price?")->result->answer.startsWith("Query failed"));
    EXPECT_EQ(shownTexts(cardOf("How is the weather?")->id),
              "You asked | How is the weather? | " + noMatch);
    EXPECT_EQ(shownTexts(failed), "You asked | What is the garbled price? | " + noMatch);

    // A card removed while its lookup runs stays gone when the answer arrives.
    setFixture(slowPremium);
    QSet<QUuid> known;
    for (const LiveAutoAnswer& card : model->liveLookups().liveAutoAnswers())
        known.insert(card.id);
    Q_EMIT AppModelParts::liveTranscriber(*model).utteranceComplete(
        "Is the premium plan cost fixed?");
    Q_EMIT AppModelParts::liveTranscriber(*model).utteranceComplete("How many seats do we get?");
    ASSERT_TRUE(waitUntil(
        [&] { return model->liveLookups().liveAutoAnswers().size() == known.size() + 2; }));
    settle();
    QList<QUuid> added;
    for (const LiveAutoAnswer& card : model->liveLookups().liveAutoAnswers())
        if (!known.contains(card.id))
            added << card.id;
    ASSERT_EQ(added.size(), 2);
    EXPECT_TRUE(partShown(added[0], "card.looking"));
    part<LiveSymbolButton>(added[0], "card.remove")->click();
    settle();
    EXPECT_FALSE(cardWidget(added[0]));
    // The next spoken lookup waits for the removed card's: once it is answered, so was that.
    const auto answeredCard = [&](const QUuid& id) {
        for (const LiveAutoAnswer& card : model->liveLookups().liveAutoAnswers())
            if (card.id == id)
                return card.result && !card.result->checkPending;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return answeredCard(added[1]); }, 30000));
    settle();
    EXPECT_EQ(model->liveLookups().liveAutoAnswers().size(), known.size() + 1);
    EXPECT_FALSE(cardWidget(added[0]));
    EXPECT_EQ(conversation->cards().size(), known.size() + 1);
    EXPECT_EQ(conversation->cards().last(), cardWidget(added[1]));
    screenshot("live-panel-conversation");
}
