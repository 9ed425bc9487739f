#pragma once

#include "platform/UserFacingError.h"
#include "transcription/SpeechActivityDetector.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace quillmere::WhisperTranscriber {

// One recognised word; `text` keeps the recogniser's leading space.
struct Word
{
    QString text;
    double start = 0;
    double end = 0;
    friend bool operator==(const Word&, const Word&) = default;
};

struct DetectedLanguage
{
    QString code;
    double probability = 0;
    friend bool operator==(const DetectedLanguage&, const DetectedLanguage&) = default;
};

class TranscriptionError : public UserFacingError
{
public:
    enum class Kind { processFailed };
    explicit TranscriptionError(Kind kind = Kind::processFailed);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Transcribes a whole recording with whisper-cli into timed words. Audio under 0.1 s gives no
// words without running the program. Throws TranscriptionError when the program cannot run,
// fails, outlasts its time limit (RunLimit) or writes no output, and JsonError when its output
// has the wrong shape.
QCoro::Task<QList<Word>> transcribeRaw(QString filePath, QString modelPath,
                                       std::optional<QString> language);

// The spoken language at `offset` seconds into the recording, or nothing (also for a run past
// the time limit's floor); never throws.
QCoro::Task<std::optional<DetectedLanguage>> detectLanguage(QString filePath, QString modelPath,
                                                            double offset);

// Keeps the words that detected speech supports, rescues short words right next to them and
// moves starts that lie well before the speech. Without intervals the words come back as they
// are; an empty interval list means no speech, so no words.
QList<Word> correctAgainstSpeechActivity(
    const QList<Word>& words,
    const std::optional<QList<SpeechActivityDetector::Interval>>& activity);

} // namespace quillmere::WhisperTranscriber
