#pragma once

#include "records/TranscriptTurn.h"
#include "transcription/Diarizer.h"
#include "transcription/WhisperTranscriber.h"

#include <QList>
#include <QString>

namespace quillmere::TranscriptMerger {

// The 26 speaker marks "A" to "Z".
const QString& speakerLetters();

// Both sides' words, each timed from the start of its own recording, as one transcript of
// speaker turns on the clock of the earlier start (dates in seconds since 2001), sorted by start:
// echoes of the other side in the microphone, repeated turns and recogniser loops are dropped,
// and every pause and microphone switch (seconds on the microphone's time line) becomes a turn.
QList<TranscriptTurn> merge(const QList<WhisperTranscriber::Word>& youWords, double youStartedAt,
                            const QList<WhisperTranscriber::Word>& themWords, double themStartedAt,
                            const QList<Diarizer::Segment>& diarizationSegments,
                            const QList<double>& pauseMarkers,
                            const QList<double>& deviceSwitchMarkers);

} // namespace quillmere::TranscriptMerger
