/*
 * Checks the pure decisions behind the start-up gate: which screen a set of inputs leads to, which
 * figures, banner and notice texts a download state yields, and what stored preferences mean for
 * onboarding. Nothing is drawn and no test leaves state for another, so they can run in any order.
 * Inputs are built from SetupState and Download factory calls, passed to free functions of
 * GateLogic, and the returned values compared. Wording and rounding are compared exactly, so a
 * changed user-visible text has to be changed here as well.
 */
#include "ui/shell/GateLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::GateLogic;
using SetupState = FirstRunModelSetup::State;
using Download = ModelDownloader::State;

// GoogleTest finds this by argument-dependent lookup when a QString comparison fails, so it has to
// stay in the global namespace, where QString lives. Without it the failure message would not show
// the text in readable form.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

TEST(GateLogic, TheFirstMatchingRowWins)
{
    const SetupState ready = SetupState::of(SetupState::Kind::ready);
    // The inputs are positional: onboarding done, terms accepted, existing content, setup state,
    // servers running, server error. Several rows satisfy more than one condition on purpose,
    // because the test is about precedence. The first row has setup ready and servers running, yet
    // onboarding wins since its first flag is false.
    const struct
    {
        const char* why;
        Inputs inputs;
        Screen expected;
    } cases[] = {
        {"onboarding before anything else",
         {false, false, false, ready, true, {}},
         Screen::onboarding},
        {"onboarding even with terms accepted",
         {false, true, false, ready, true, {}},
         Screen::onboarding},
        {"terms not accepted", {true, false, false, ready, true, {}}, Screen::updatedTerms},
        {"existing content only passes the terms",
         {true, false, true, ready, true, {}},
         Screen::mainContent},
        {"copying",
         {true, true, false, SetupState::copying("a.bin", 1, 3), false, {}},
         Screen::copyProgress},
        {"downloading",
         {true, true, false, SetupState::downloading("a.bin", 5, 9), false, {}},
         Screen::downloadProgress},
        {"download paused",
         {true, true, false, SetupState::downloadPaused("net"), false, {}},
         Screen::downloadProgress},
        {"waiting for the agreement",
         {true, true, false, SetupState::of(SetupState::Kind::waitingForAgreement), false, {}},
         Screen::downloadProgress},
        {"setup failed",
         {true, true, false, SetupState::failed("disk"), true, {}},
         Screen::startupError},
        {"checking",
         {true, true, false, SetupState::of(SetupState::Kind::checking), true, {}},
         Screen::startupProgress},
        {"ready, servers starting", {true, true, false, ready, false, {}}, Screen::startupProgress},
        {"ready, servers running", {true, true, false, ready, true, {}}, Screen::mainContent},
        {"a server error wins over running servers",
         {true, true, false, ready, true, QStringLiteral("port busy")},
         Screen::startupError},
        {"a server error before the servers run",
         {true, true, false, ready, false, QStringLiteral("port busy")},
         Screen::startupError},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; the expectation below is one line shared by the
        // whole table.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(screen(c.inputs), c.expected);
    }
}

TEST(GateLogic, DownloadScreenFigures)
{
    const auto downloading = downloadFigures(SetupState::downloading("a.bin", 300, 900));
    EXPECT_EQ(downloading.done, 300);
    EXPECT_EQ(downloading.total, 900);
    // The note is optional and unset here, which differs from an empty text.
    EXPECT_FALSE(downloading.note);

    const auto paused = downloadFigures(SetupState::downloadPaused("No connection."));
    // A paused state carries only its reason, so both figures fall back to 0 and the note takes
    // their place.
    EXPECT_EQ(paused.done, 0);
    EXPECT_EQ(paused.total, 0);
    EXPECT_EQ(paused.note, QStringLiteral("No connection."));

    const auto waiting = downloadFigures(SetupState::of(SetupState::Kind::waitingForAgreement));
    EXPECT_EQ(waiting.total, 0);
    EXPECT_FALSE(waiting.note);
}

TEST(GateLogic, InitialStateFromThePreferences)
{
    // Completed version, terms accepted, an earlier version accepted -> onboarding done.
    EXPECT_FALSE(onboardingDone(0, true, false));
    // The completed version is a lower bound, not an exact match: 1 and 2 both pass while 0 fails.
    // Either kind of acceptance is then enough, so (1, false, true) is done although the current
    // terms are not accepted.
    EXPECT_TRUE(onboardingDone(1, true, false));
    EXPECT_TRUE(onboardingDone(1, false, true));
    EXPECT_FALSE(onboardingDone(1, false, false)); // agreement again, inside onboarding
    EXPECT_TRUE(onboardingDone(2, true, false));

    EXPECT_FALSE(asksCallLanguages(0, false));
    EXPECT_TRUE(asksCallLanguages(1, false));
    EXPECT_FALSE(asksCallLanguages(1, true));

    // The first two flags are both required, and then one of the last two is enough: (true, true,
    // false, true) shows the sheet, while clearing either of the first two hides it.
    EXPECT_TRUE(showsCallLanguagesSheet(true, true, true, false));
    EXPECT_TRUE(showsCallLanguagesSheet(true, true, false, true));
    EXPECT_FALSE(showsCallLanguagesSheet(true, true, false, false));
    EXPECT_FALSE(showsCallLanguagesSheet(true, false, true, false));
    EXPECT_FALSE(showsCallLanguagesSheet(false, true, true, false));
}

TEST(GateLogic, Texts)
{
    EXPECT_EQ(gigabytes(1'234'567'890), "1.2 GB");
    EXPECT_EQ(gigabytes(0), "0.0 GB");
    // 1.25 has an exact binary form, so it is a true tie and goes to the even digit, giving 1.2.
    // The next case, 1.26, is past the tie and gives 1.3.
    EXPECT_EQ(gigabytes(1'250'000'000), "1.2 GB"); // printf rounding of 1.25, as the platform's
    EXPECT_EQ(gigabytes(1'260'000'000), "1.3 GB");
    EXPECT_EQ(copyText("nomic-embed-v2.gguf", 2, 5),
              "Copying nomic-embed-v2.gguf (2 of 5) \u2014 this only happens once");
    EXPECT_EQ(downloadSizeText(1'234'567'890, 4'000'000'000),
              "1.2 GB of 4.0 GB. This happens once; the models then run on this computer.");
}

TEST(GateLogic, FirstRunBanner)
{
    const auto downloading =
        firstRunBanner(SetupState::downloading("a.bin", 500'000'000, 2'000'000'000));
    EXPECT_EQ(downloading.kind, Banner::Kind::downloading);
    EXPECT_EQ(downloading.text, "Downloading Quillmere's AI models: 0.5 GB of 2.0 GB. You can "
                                "finish setting up meanwhile.");
    // With no total known yet there is nothing to measure against, so the banner stays away
    // instead of reading 0.0 GB of 0.0 GB.
    EXPECT_EQ(firstRunBanner(SetupState::downloading("a.bin", 0, 0)).kind, Banner::Kind::none);
    const auto paused = firstRunBanner(SetupState::downloadPaused("Offline. Retrying\u2026"));
    EXPECT_EQ(paused.kind, Banner::Kind::paused);
    EXPECT_EQ(paused.text, "Offline. Retrying\u2026");
    for (const SetupState& quiet :
         {SetupState::of(SetupState::Kind::checking), SetupState::of(SetupState::Kind::ready),
          SetupState::of(SetupState::Kind::waitingForAgreement), SetupState::copying("a", 1, 1),
          SetupState::failed("x")})
        EXPECT_EQ(firstRunBanner(quiet).kind, Banner::Kind::none);
}

TEST(GateLogic, ModelDownloadNoticeTexts)
{
    EXPECT_EQ(modelDownloadText(
                  Download::downloading("qwen3-reranker-0.6b-q8_0.gguf", 300'000'000, 600'000'000)),
              "Downloading the answer-checking model in the background \u2014 50% (0.3 GB of 0.6 "
              "GB).");
    EXPECT_EQ(modelDownloadText(Download::pausedForCall("qwen3-reranker-0.6b-q8_0.gguf",
                                                        300'000'000, 600'000'000)),
              "Download of the answer-checking model paused during your call \u2014 50% done.");
    // A zero total must not be divided by; unlike the first-run banner, this notice is still
    // shown, with 0%.
    EXPECT_EQ(modelDownloadText(Download::downloading("gemma4-e4b-q4.gguf", 0, 0)),
              "Downloading a more accurate answer model in the background \u2014 0% (0.0 GB of "
              "0.0 GB).");
    EXPECT_EQ(modelDownloadText(Download::failed("Model download failed: disk full.")),
              "Model download failed: disk full.");
    // A default-constructed state and a finished one both give an empty optional, meaning no
    // notice at all.
    EXPECT_FALSE(modelDownloadText(Download{}));
    EXPECT_FALSE(modelDownloadText(Download::finished()));

    EXPECT_EQ(downloadPhrase("ggml-large-v3-turbo-q5_0.bin"), "the updated transcription model");
    EXPECT_EQ(downloadPhrase("Gemma4-e4b-q4.gguf"), "a model update"); // exact names only
    EXPECT_EQ(downloadPhrase("nomic-embed-v2.gguf"), "a model update");

    // Whole percentages, rounded down. 29 of 100 catches floating-point truncation, since 0.29 *
    // 100 falls just below 29 in a double. 999 of 1000 is 99.9 and gives 99, so 100 is not shown
    // early. The 6'000'000'000 case needs more than 32 bits.
    EXPECT_EQ(percent(29, 100), 29);
    EXPECT_EQ(percent(999, 1000), 99);
    EXPECT_EQ(percent(5, 0), 0);
    EXPECT_EQ(percent(6'000'000'000, 6'000'000'000), 100);
}
