/*
 * Links the steps by the types they pass on: speakerLabels yields pairs of word and speaker label,
 * groupIntoTurns makes turns of them, and removeSelfRepetitions filters those turns.
 * removeEchoedWords compares times between the two sides, so both lists must already be on one
 * clock.
 */
#pragma once

// The steps behind TranscriptMerger::merge, visible to its tests and benchmark only.

#include "transcription/Diarizer.h"
#include "transcription/WhisperTranscriber.h"

#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace quillmere {
struct TranscriptTurn;
}

namespace quillmere::TranscriptMerger {

using LabelledWord = std::pair<WhisperTranscriber::Word, QString>;

// Both marker lists are taken by value because the function sorts its own copies; the words must
// already be in time order.
QList<TranscriptTurn> groupIntoTurns(const QList<LabelledWord>& words, QList<double> pauseMarkers,
                                     QList<double> hardMarkers);
QList<LabelledWord> speakerLabels(const QList<WhisperTranscriber::Word>& words,
                                  const QList<Diarizer::Segment>& segmentsByStart);
QString label(int speaker);

QList<WhisperTranscriber::Word> removeEchoedWords(const QList<WhisperTranscriber::Word>& mic,
                                                  const QList<WhisperTranscriber::Word>& system);
QList<TranscriptTurn> removeSelfRepetitions(const QList<TranscriptTurn>& turns);
bool isLikelyRepetitionLoop(const QString& text);
QSet<QString> contentWords(const QString& text);
// Lower-cased, letters and numbers only.
QString normalized(const QString& text);
// Full Unicode lower-casing.
QString lowerCased(const QString& text);

} // namespace quillmere::TranscriptMerger
