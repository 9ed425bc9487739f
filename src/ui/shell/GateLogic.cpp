/*
 * Decides from plain values which screen the start-up gate shows and what its texts and figures
 * say. The functions keep no state and touch no widgets, so a caller asks again with the current
 * values after a change. The first-run setup state feeds the screen choice, the download figures
 * and the onboarding banner, while the background downloader's state feeds a separate notice text.
 */
#include "ui/shell/GateLogic.h"

#include <cstdio>

namespace quillmere::GateLogic {

using SetupKind = FirstRunModelSetup::State::Kind;

// The order of the tests is the priority: onboarding comes before the terms, the terms before the
// setup, and the setup before the servers. A download that runs during onboarding therefore still
// shows onboarding.
Screen screen(const Inputs& in)
{
    if (!in.onboardingDone)
        return Screen::onboarding;
    // Someone limited to existing content passes this gate without accepting the terms.
    if (!in.termsAccepted && !in.existingContentOnly)
        return Screen::updatedTerms;
    switch (in.setup.kind) {
    case SetupKind::copying:
        return Screen::copyProgress;
    case SetupKind::downloading:
    case SetupKind::downloadPaused:
    case SetupKind::waitingForAgreement:
        return Screen::downloadProgress;
    case SetupKind::failed:
        return Screen::startupError;
    case SetupKind::checking:
        return Screen::startupProgress;
    case SetupKind::ready:
        break;
    }
    // Reached only once the setup is ready. An error wins even if serversReady is set; with
    // neither, the progress screen stays.
    if (in.serverError)
        return Screen::startupError;
    return in.serversReady ? Screen::mainContent : Screen::startupProgress;
}

// While downloading, index and total are byte counts. A paused download gives 0 and 0 with its
// message, so the download screen shows its spinner and the note; waitingForAgreement takes the
// default and gets the spinner alone.
DownloadFigures downloadFigures(const FirstRunModelSetup::State& setup)
{
    switch (setup.kind) {
    case SetupKind::downloading:
        return {setup.index, setup.total, std::nullopt};
    case SetupKind::downloadPaused:
        return {0, 0, setup.message};
    default:
        return {};
    }
}

// Having accepted only earlier terms is enough to be past onboarding; screen() then asks for the
// updated terms, unless the user is limited to existing content.
bool onboardingDone(qint64 completedVersion, bool termsAccepted, bool acceptedEarlierVersion)
{
    return completedVersion >= 1 && (termsAccepted || acceptedEarlierVersion);
}

bool asksCallLanguages(qint64 completedVersion, bool callLanguagesStored)
{
    return completedVersion >= 1 && !callLanguagesStored;
}

// Repeats the first two tests of screen(), so the sheet waits until neither onboarding nor the
// updated terms are showing.
bool showsCallLanguagesSheet(bool askCallLanguages, bool onboardingDone, bool termsAccepted,
                             bool existingContentOnly)
{
    return askCallLanguages && onboardingDone && (termsAccepted || existingContentOnly);
}

QString gigabytes(qint64 bytes)
{
    // The C library's rounding of "%.1f" (an exact tie goes to even: 1.25 reads 1.2), which
    // QString::asprintf does not share.
    char text[64];
    // The largest qint64 reads "9223372036.9 GB", which fits the buffer easily.
    std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return QString::fromLatin1(text);
}

QString copyText(const QString& fileName, qint64 index, qint64 total)
{
    return QStringLiteral("Copying ") + fileName + QStringLiteral(" (") + QString::number(index) +
           QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(") \u2014 this only happens once");
}

QString downloadSizeText(qint64 done, qint64 total)
{
    return gigabytes(done) + QStringLiteral(" of ") + gigabytes(total) +
           QStringLiteral(". This happens once; the models then run on this computer.");
}

Banner firstRunBanner(const FirstRunModelSetup::State& setup)
{
    // Without a total there is no banner, since the text would read "0.0 GB of 0.0 GB".
    if (setup.kind == SetupKind::downloading && setup.total > 0)
        return {Banner::Kind::downloading,
                QStringLiteral("Downloading Quillmere's AI models: ") + gigabytes(setup.index) +
                    QStringLiteral(" of ") + gigabytes(setup.total) +
                    QStringLiteral(". You can finish setting up meanwhile.")};
    if (setup.kind == SetupKind::downloadPaused)
        return {Banner::Kind::paused, setup.message};
    return {};
}

QString downloadPhrase(const QString& file)
{
    if (file == QLatin1String("gemma4-e4b-q4.gguf"))
        return QStringLiteral("a more accurate answer model");
    if (file == QLatin1String("qwen3-reranker-0.6b-q8_0.gguf"))
        return QStringLiteral("the answer-checking model");
    if (file == QLatin1String("ggml-large-v3-turbo-q5_0.bin"))
        return QStringLiteral("the updated transcription model");
    return QStringLiteral("a model update");
}

// The multiplication comes first because dividing first would give 0 until the end. It stays
// within qint64 up to about 92 petabytes.
qint64 percent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    // Whole numbers, so 29 of 100 reads 29 and not the 28 a floating-point product gives.
    return done * 100 / total;
}

std::optional<QString> modelDownloadText(const ModelDownloader::State& state)
{
    using Kind = ModelDownloader::State::Kind;
    switch (state.kind) {
    case Kind::downloading:
        return QStringLiteral("Downloading ") + downloadPhrase(state.file) +
               QStringLiteral(" in the background \u2014 ") +
               QString::number(percent(state.done, state.total)) + QStringLiteral("% (") +
               gigabytes(state.done) + QStringLiteral(" of ") + gigabytes(state.total) +
               QStringLiteral(").");
    case Kind::pausedForCall:
        return QStringLiteral("Download of ") + downloadPhrase(state.file) +
               QStringLiteral(" paused during your call \u2014 ") +
               QString::number(percent(state.done, state.total)) + QStringLiteral("% done.");
    case Kind::failed:
        return state.message;
    // Both end in nullopt, which a caller can tell apart from a failure even when the failure's
    // message is empty.
    case Kind::idle:
    case Kind::finished:
        break;
    }
    return std::nullopt;
}

} // namespace quillmere::GateLogic
