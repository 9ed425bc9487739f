#pragma once

#include "records/TranscriptTurn.h"

#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <memory>
#include <optional>

namespace quillmere {

class JsonReader;

// A meeting's merged transcript: its turns in call order, used as a list of turns. A transcript
// read from a meeting file is kept packed (the turns' numbers and ids in one block, their texts
// as the file writes them, the members a newer version added aside) until its turns are first
// asked for. Packed, because the start loads every meeting but shows no transcript: a long
// meeting history loads without every turn of every meeting becoming separate strings. All
// copies of such a transcript share the turns unpacked once; a change applies to the changed
// copy alone, as for any implicitly shared list.
class Transcript
{
public:
    using const_iterator = QList<TranscriptTurn>::const_iterator;
    using iterator = QList<TranscriptTurn>::iterator;

    Transcript() = default;
    Transcript(QList<TranscriptTurn> turns) : turns_(std::move(turns)) {}
    Transcript(std::initializer_list<TranscriptTurn> turns) : turns_(turns) {}

    // The member `key` of a meeting file: an array of turns, or no value for null; throws
    // JsonError on anything else. The turns are unpacked on first use, on any thread.
    static std::optional<Transcript> read(JsonReader& reader, QByteArrayView key);

    const QList<TranscriptTurn>& turns() const;
    // For a change: from here on this copy holds its own list.
    QList<TranscriptTurn>& turns();
    operator const QList<TranscriptTurn>&() const { return turns(); }

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const TranscriptTurn& operator[](qsizetype i) const { return turns()[i]; }
    TranscriptTurn& operator[](qsizetype i) { return turns()[i]; }
    const_iterator begin() const { return turns().cbegin(); }
    const_iterator end() const { return turns().cend(); }
    iterator begin() { return turns().begin(); }
    iterator end() { return turns().end(); }
    void append(const TranscriptTurn& turn) { turns().append(turn); }
    Transcript& operator<<(const TranscriptTurn& turn)
    {
        append(turn);
        return *this;
    }
    void clear();
    // True when both are copies of one transcript that neither changed since.
    bool isSharedWith(const Transcript& other) const;

private:
    struct Packed;
    std::shared_ptr<Packed> packed_; // set while the turns are the ones read
    QList<TranscriptTurn> turns_;
};

} // namespace quillmere
