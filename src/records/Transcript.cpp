#include "records/Transcript.h"

#include "records/JsonReader.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace quillmere {

namespace {

// A turn's fixed part; its text is `textLength` bytes at `text` in the texts that follow.
struct PackedTurn
{
    QUuid id;
    double start;
    double end;
    quint32 text;
    quint32 textLength;
    quint32 speaker; // in the speakers
    quint32 others;  // 1 + its index in the others, or 0: most turns have none
};

constexpr qsizetype maximumSpeakers = 32;
// The most a thread keeps of its room for gathering turns (an hour-long meeting takes 20 kB).
constexpr size_t keptScratchBytes = 1024 * 1024;

} // namespace

struct Transcript::Packed
{
    qsizetype count = 0;
    QByteArray bytes; // `count` PackedTurn, then the texts; let go once unpacked
    QStringList speakers;
    QList<OtherMembers> others; // of the few turns a newer version gave members this one lacks
    std::once_flag unpacking;
    QList<TranscriptTurn> turns;

    const QList<TranscriptTurn>& unpacked()
    {
        std::call_once(unpacking, [this] {
            const char* texts = bytes.constData() + count * qsizetype(sizeof(PackedTurn));
            turns.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                PackedTurn turn;
                std::memcpy(&turn, bytes.constData() + i * qsizetype(sizeof turn), sizeof turn);
                turns.append(TranscriptTurn{
                    turn.id, speakers.at(turn.speaker),
                    JsonReader::unescape(QByteArrayView(texts + turn.text, turn.textLength)),
                    turn.start, turn.end,
                    turn.others ? others.at(turn.others - 1) : OtherMembers()});
            }
            bytes = QByteArray();
            speakers = QStringList();
            others = QList<OtherMembers>();
        });
        return turns;
    }
};

std::optional<Transcript> Transcript::read(JsonReader& r, QByteArrayView key)
{
    if (r.skipNull())
        return std::nullopt;
    if (r.peek() != JsonReader::Type::array)
        JsonReader::typeMismatch(key, "an array");
    // Gathered where the thread keeps them from one transcript to the next, then copied into
    // one block of the exact size: only that block is new memory.
    thread_local std::vector<PackedTurn> turns;
    thread_local std::string texts;
    turns.clear();
    texts.clear();
    const auto release = qScopeGuard([] {
        // The room of an exceptionally long transcript is not kept for the next.
        if (texts.capacity() > keptScratchBytes) {
            turns = {};
            texts = {};
        }
    });
    QStringList speakers;
    QList<OtherMembers> others;
    r.beginArray();
    while (r.nextElement()) {
        if (r.peek() != JsonReader::Type::object)
            JsonReader::typeMismatch(key, "an array of objects");
        const StoredTranscriptTurn turn = readTranscriptTurn(r);
        // A few speakers are expected; past that, each further turn gets an entry of its own.
        const qsizetype searched = std::min(speakers.size(), maximumSpeakers);
        qsizetype speaker =
            std::find(speakers.cbegin(), speakers.cbegin() + searched, turn.speaker) -
            speakers.cbegin();
        if (speaker == searched) {
            speaker = speakers.size();
            speakers.append(turn.speaker);
        }
        quint32 othersAt = 0;
        if (!turn.otherMembers.isEmpty()) {
            others.append(turn.otherMembers);
            othersAt = quint32(others.size());
        }
        turns.push_back(PackedTurn{turn.id, turn.start, turn.end, quint32(texts.size()),
                                   quint32(turn.text.size()), quint32(speaker), othersAt});
        texts.append(turn.text.data(), size_t(turn.text.size()));
    }
    Transcript transcript;
    if (turns.empty())
        return transcript;
    auto packed = std::make_shared<Packed>();
    packed->count = qsizetype(turns.size());
    const qsizetype fixed = packed->count * qsizetype(sizeof(PackedTurn));
    packed->bytes = QByteArray(fixed + qsizetype(texts.size()), Qt::Uninitialized);
    std::memcpy(packed->bytes.data(), turns.data(), size_t(fixed));
    std::memcpy(packed->bytes.data() + fixed, texts.data(), texts.size());
    packed->speakers = std::move(speakers);
    packed->others = std::move(others);
    transcript.packed_ = std::move(packed);
    return transcript;
}

const QList<TranscriptTurn>& Transcript::turns() const
{
    return packed_ ? packed_->unpacked() : turns_;
}

QList<TranscriptTurn>& Transcript::turns()
{
    if (packed_) {
        turns_ = packed_->unpacked();
        packed_.reset();
    }
    return turns_;
}

qsizetype Transcript::size() const
{
    return packed_ ? packed_->count : turns_.size();
}

void Transcript::clear()
{
    packed_.reset();
    turns_.clear();
}

bool Transcript::isSharedWith(const Transcript& other) const
{
    if (packed_ || other.packed_)
        return packed_ == other.packed_;
    return turns_.isSharedWith(other.turns_);
}

} // namespace quillmere
