#pragma once

#include "records/CallSession.h"
#include "transcription/SpeechActivityDetector.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace quillmere {

class OnDemandModelServer;

// One finished meeting's two recordings turned into its transcript, summary, action items,
// facts and (with the sales pack on) deal notes.
namespace PostCallPipeline {

using Intervals = QList<SpeechActivityDetector::Interval>;

// Works on its own copy of the meeting and returns it with status done or failed(message), or
// nothing when `stop` was requested (then nothing of the run is kept anywhere). Never throws.
// The auxiliary programs it starts are ended from outside through the process registry.
QCoro::Task<std::optional<CallSession>> process(CallSession session, QString whisperModelPath,
                                                QString whisperFallbackModelPath,
                                                OnDemandModelServer& genServer,
                                                std::stop_token stop = {});

// The language of one side: `known` as it is; "en" when English is the only call language;
// otherwise detected from shortly before the first speech and held to the call languages.
QCoro::Task<QString> resolveLanguage(std::optional<QString> known, QString filePath,
                                     QString whisperModelPath, std::optional<Intervals> activity);

// A side has audio when its capture started and its file opens as audio with at least one frame.
bool hasAudio(const std::optional<double>& startedAt, const QUrl& recording);

// The sentence that ends a meeting whose recordings hold nothing.
inline constexpr char neverStartedMessage[] = "Recording never started cleanly.";

} // namespace PostCallPipeline
} // namespace quillmere
