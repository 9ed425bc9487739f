#pragma once

#include "platform/UserFacingError.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace quillmere::SpeechActivityDetector {

// One stretch of detected speech, in seconds from the start of the recording; start < end.
struct Interval
{
    double start = 0;
    double end = 0;
    friend bool operator==(const Interval&, const Interval&) = default;
};

class DetectionError : public UserFacingError
{
public:
    enum class Kind { processFailed };
    explicit DetectionError(Kind kind = Kind::processFailed);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Runs sherpa-onnx-vad on a 16 kHz copy of the recording and returns the speech it reports,
// sorted by start. Throws the resampling error when the recording cannot be read or copied,
// DetectionError when the program cannot run, fails or outlasts its time limit (RunLimit).
QCoro::Task<QList<Interval>> detect(QString filePath);

// The program's standard error: lines "start -- end"; every other line is skipped.
QList<Interval> parse(const QString& text);

} // namespace quillmere::SpeechActivityDetector
