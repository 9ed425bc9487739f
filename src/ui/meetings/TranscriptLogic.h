#pragma once

#include "records/CallSession.h"

#include <QString>

#include <optional>

namespace quillmere::TranscriptLogic {

// The rules of a meeting's transcript and of naming its speakers, over plain values.

inline constexpr char notKeptText[] = "Transcript not kept — this meeting used Summary only.";
inline constexpr char noSpeechText[] = "No speech detected on this call.";
inline constexpr char disclosureLabel[] = "Transcript";
inline constexpr char namePlaceholder[] = "Real name";
inline constexpr char renameText[] = "Rename";

// What the section shows: the summary-only text whatever the transcript holds, the no-speech
// text for an empty one, else the foldable list of turns.
enum class Content { notKept, noSpeech, turns };
Content transcriptContent(const CallSession& session);

// A pause or a microphone switch, drawn as a divider with its text.
bool isMarker(const TranscriptTurn& turn);
QString markerText(const QString& text);
// Only the other side's speakers can be named: labels that begin with "Them", as written.
bool hasRenamePencil(const QString& speaker);
QString pencilName(const QString& speaker);
// "Rename Them B", or "Rename speaker" when no speaker is being named.
QString popoverTitle(const std::optional<QString>& speaker);
// The button waits for a name that is more than spaces and tabs.
bool renameEnabled(const QString& name);

} // namespace quillmere::TranscriptLogic
