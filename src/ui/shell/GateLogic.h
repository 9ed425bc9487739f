#pragma once

#include "runtime/FirstRunModelSetup.h"
#include "runtime/ModelDownloader.h"

#include <QString>

#include <optional>

namespace quillmere::GateLogic {

// What the main window shows before (and instead of) its main content.
enum class Screen {
    onboarding,
    updatedTerms,
    copyProgress,
    downloadProgress,
    startupError,
    startupProgress,
    mainContent,
};

struct Inputs
{
    bool onboardingDone = false;
    bool termsAccepted = false;
    bool existingContentOnly = false;
    FirstRunModelSetup::State setup;
    bool serversReady = false;
    std::optional<QString> serverError;
};

// The first row of the gate that matches.
Screen screen(const Inputs& inputs);

// The download screen's figures: done and total bytes (0 and 0 while waiting), and its note.
struct DownloadFigures
{
    qint64 done = 0;
    qint64 total = 0;
    std::optional<QString> note;
};
DownloadFigures downloadFigures(const FirstRunModelSetup::State& setup);

// The start-up gate's initial state, from the stored preferences.
bool onboardingDone(qint64 completedVersion, bool termsAccepted, bool acceptedEarlierVersion);
bool asksCallLanguages(qint64 completedVersion, bool callLanguagesStored);
bool showsCallLanguagesSheet(bool askCallLanguages, bool onboardingDone, bool termsAccepted,
                             bool existingContentOnly);

// Decimal gigabytes with one decimal: 1,234,567,890 bytes read "1.2 GB".
QString gigabytes(qint64 bytes);
QString copyText(const QString& fileName, qint64 index, qint64 total);
// "D of T. This happens once; the models then run on this computer."
QString downloadSizeText(qint64 done, qint64 total);

// The banner above onboarding: none, a download in progress, or a paused download.
struct Banner
{
    enum class Kind { none, downloading, paused };
    Kind kind = Kind::none;
    QString text;
};
Banner firstRunBanner(const FirstRunModelSetup::State& setup);

// The background download's notice text; none when there is nothing to say.
std::optional<QString> modelDownloadText(const ModelDownloader::State& state);
QString downloadPhrase(const QString& file);
// done ÷ total × 100, truncated; 0 without a total.
qint64 percent(qint64 done, qint64 total);

} // namespace quillmere::GateLogic
