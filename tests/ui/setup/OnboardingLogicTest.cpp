#include "SetupTestSupport.h"

#include "ui/setup/OnboardingLogic.h"

using namespace quillmere;
using namespace quillmere::test;
using namespace quillmere::OnboardingLogic;
using Kind = CallAudioTestResult::Kind;

TEST(OnboardingLogic, TheFlowOpensAtTheAgreementOrTheStoredStep)
{
    const struct
    {
        bool accepted;
        std::optional<qint64> stored;
        Step start;
    } cases[] = {
        {false, 4, Step::agreement},
        {false, std::nullopt, Step::agreement},
        {true, std::nullopt, Step::role},
        {true, 0, Step::role},
        {true, 1, Step::role},
        {true, 2, Step::languages},
        {true, 5, Step::documents},
        {true, 7, Step::ready},
        {true, 8, Step::role},
        {true, 9, Step::role},
        {true, -1, Step::role},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accepted << " " << c.stored.value_or(-99));
        EXPECT_EQ(startStep(c.accepted, c.stored), c.start);
    }
    EXPECT_EQ(Onboarding::stepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(Onboarding::stepFromRawValue(8), std::nullopt);
    EXPECT_EQ(Onboarding::stepFromRawValue(6), Step::tryQuestion);
    EXPECT_FALSE(isAgreementOnly(std::nullopt));
    EXPECT_FALSE(isAgreementOnly(0));
    EXPECT_TRUE(isAgreementOnly(1));
    EXPECT_TRUE(isAgreementOnly(3));
    EXPECT_EQ(headerText(Step::agreement), "Step 1 of 8");
    EXPECT_EQ(headerText(Step::ready), "Step 8 of 8");
}

TEST(OnboardingLogic, TheRoleIsSeededAndStoredTrimmed)
{
    EXPECT_EQ(seedRole(std::nullopt), (RoleChoice{std::nullopt, ""}));
    EXPECT_EQ(seedRole("Recruiting"), (RoleChoice{"Recruiting", ""}));
    EXPECT_EQ(seedRole("Sales lead"), (RoleChoice{"Other", "Sales lead"}));
    EXPECT_EQ(seedRole("recruiting"), (RoleChoice{"Other", "recruiting"}));

    const struct
    {
        const char* why;
        RoleChoice choice;
        bool enabled;
        std::optional<QString> stored;
    } cases[] = {
        {"nothing chosen", {std::nullopt, "typed"}, false, std::nullopt},
        {"a listed role", {"Product management", "ignored"}, true, "Product management"},
        {"other, blank", {"Other", " \t "}, false, std::nullopt},
        {"other, trimmed", {"Other", "  Sales lead\t"}, true, "Sales lead"},
        {"other, only line breaks", {"Other", "\n\n"}, true, std::nullopt},
        {"other, inner space kept", {"Other", "Head of  sales\n"}, true, "Head of  sales"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(roleContinueEnabled(c.choice), c.enabled);
        EXPECT_EQ(roleToStore(c.choice), c.stored);
    }
    EXPECT_EQ(Onboarding::roles().size(), 6);
    EXPECT_EQ(Onboarding::roles().first(), "Sales (account executive, SDR)");
    EXPECT_EQ(Onboarding::roles().at(1), "Account management or customer success");
}

TEST(OnboardingLogic, TheLargerModelIsAnnouncedOnlyWithTheMemoryForIt)
{
    EXPECT_TRUE(willDownloadLargerModel(16'106'127'360ULL, false));
    EXPECT_FALSE(willDownloadLargerModel(16'106'127'359ULL, false));
    EXPECT_FALSE(willDownloadLargerModel(16'106'127'360ULL, true));
    EXPECT_FALSE(willDownloadLargerModel(8ULL << 30, false));
}

TEST(OnboardingLogic, APermissionRowShowsItsState)
{
    using T = QMColor::Token;
    const struct
    {
        bool granted;
        bool denied;
        PermissionRowState state;
    } cases[] = {
        {true,
         false,
         {"checkmark.circle.fill", T::success, "Allowed", T::success, RowButton::none, false}},
        {true,
         true,
         {"checkmark.circle.fill", T::success, "Allowed", T::success, RowButton::none, true}},
        {false,
         true,
         {"exclamationmark.circle.fill", T::warning, "Turned off", T::warning,
          RowButton::openSettings, true}},
        {false,
         false,
         {"exclamationmark.circle.fill", T::warning, "Not allowed yet", T::warning,
          RowButton::allow, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.granted << c.denied);
        EXPECT_EQ(permissionRowState(c.granted, c.denied), c.state);
    }
    EXPECT_EQ(microphoneInputs(MicAuthorization::authorized), (PermissionInputs{true, false}));
    EXPECT_EQ(microphoneInputs(MicAuthorization::denied), (PermissionInputs{false, true}));
    EXPECT_EQ(microphoneInputs(MicAuthorization::restricted), (PermissionInputs{false, true}));
    EXPECT_EQ(microphoneInputs(MicAuthorization::notDetermined), (PermissionInputs{false, false}));

    // System audio: turned off only after this view's "Allow" led to a silent test.
    for (bool confirmed : {false, true})
        for (bool requested : {false, true})
            for (const CallAudioTestResult& result :
                 {CallAudioTestResult{}, CallAudioTestResult{Kind::running, {}},
                  CallAudioTestResult{Kind::heard, {}}, CallAudioTestResult{Kind::silent, {}},
                  CallAudioTestResult::failed("Boom.")}) {
                const auto inputs = systemAudioInputs(confirmed, requested, result);
                EXPECT_EQ(inputs.granted, confirmed);
                EXPECT_EQ(inputs.denied, requested && result.kind == Kind::silent);
            }
    EXPECT_EQ(instructionText("Microphone"),
              "In your sound settings, open Microphone, turn on Quillmere, then come back here.");
}

TEST(OnboardingLogic, TheDocumentsStepCountsWhatWasPicked)
{
    EXPECT_EQ(addButtonTitle(0), "Add documents\u2026");
    EXPECT_EQ(addButtonTitle(2), "Add more documents\u2026");
    EXPECT_EQ(documentsAddedLine(1), "1 document added. They'll finish processing in the "
                                     "background; you'll see them under Knowledge base.");
    EXPECT_EQ(documentsAddedLine(3), "3 documents added. They'll finish processing in the "
                                     "background; you'll see them under Knowledge base.");
    const QString later = " It runs in the background, pauses during calls, and you can keep "
                          "using Quillmere.";
    const struct
    {
        std::optional<int> count;
        QString message;
    } cases[] = {
        {std::nullopt, "That folder is already connected."},
        {0, "Connected Docs: 0 documents found."},
        {1, "Connected Docs: 1 document found. They'll be ready in a minute or two."},
        {20, "Connected Docs: 20 documents found. They'll be ready in a minute or two."},
        {21, "Connected Docs: 21 documents found. Preparing them takes about 1 minute." + later},
        {40, "Connected Docs: 40 documents found. Preparing them takes about 1 minute." + later},
        {41, "Connected Docs: 41 documents found. Preparing them takes about 2 minutes." + later},
        {100, "Connected Docs: 100 documents found. Preparing them takes about 3 minutes." + later},
        {400,
         "Connected Docs: 400 documents found. Preparing them takes about 10 minutes." + later},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count.value_or(-1));
        EXPECT_EQ(folderMessage(c.count, "Docs"), c.message);
    }
    EXPECT_TRUE(documentsSkipVisible(0, false));
    EXPECT_FALSE(documentsSkipVisible(1, false));
    EXPECT_FALSE(documentsSkipVisible(0, true));
    EXPECT_EQ(nextAfterDocuments(0, false), Step::ready);
    EXPECT_EQ(nextAfterDocuments(2, false), Step::tryQuestion);
    EXPECT_EQ(nextAfterDocuments(0, true), Step::tryQuestion);
}

TEST(OnboardingLogic, TheQuestionAreaFollowsTheKnowledgeBase)
{
    const struct
    {
        int documents, importTotal, folders;
        bool ready;
        AskArea area;
        const char* button;
    } cases[] = {
        {.documents = 0,
         .importTotal = 0,
         .folders = 0,
         .ready = true,
         .area = AskArea::noDocuments,
         .button = "Skip"},
        {.documents = 0,
         .importTotal = 0,
         .folders = 0,
         .ready = false,
         .area = AskArea::noDocuments,
         .button = "Skip"},
        {.documents = 1,
         .importTotal = 0,
         .folders = 0,
         .ready = false,
         .area = AskArea::modelsNotReady,
         .button = "Continue"},
        {.documents = 0,
         .importTotal = 3,
         .folders = 0,
         .ready = false,
         .area = AskArea::modelsNotReady,
         .button = "Continue"},
        {.documents = 0,
         .importTotal = 0,
         .folders = 1,
         .ready = true,
         .area = AskArea::askBox,
         .button = "Continue"},
        {.documents = 2,
         .importTotal = 0,
         .folders = 0,
         .ready = true,
         .area = AskArea::askBox,
         .button = "Continue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.documents << c.importTotal << c.folders << c.ready);
        EXPECT_EQ(askArea(c.documents, c.importTotal, c.folders, c.ready), c.area);
        EXPECT_EQ(tryQuestionButtonTitle(c.area), c.button);
    }
    EXPECT_EQ(preparingLine(2, 5), "Preparing your documents: 2 of 5");
}
