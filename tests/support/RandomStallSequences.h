#pragma once

#include "support/StallingCallAudio.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::test {

// A stall sequence made from a seed, for the invariant of StallingCallAudio: one to five stalls,
// each long enough to be noticed or too short to be; what the server kept handed over in one to
// five pieces with quiets from 0.2 s to just under the stall limit between them, the rest at
// once, at a pace (1.1 to 2 times the clock's) or in part, the rest lost; pauses and resumes at
// random moments, also in a stall or a handover; a stop at a random moment, also in a stall. Every
// time is a multiple of 5 ms and every part handed over a multiple of 0.1 s, so that both sides'
// harnesses play it alike. With `told` only what the recording can tell apart: each handover
// over before the next stall, within the audio a recording keeps movable, no stop in a stall too
// short to be noticed or in a handover, no pause from a stall's start to the end of its
// handover, and what a server kept lost whole, never after pieces (see below).
inline StallSequence randomStallSequence(uint64_t seed, bool told = false)
{
    using E = ServerEvent;
    std::mt19937_64 random(seed);
    const auto between = [&](int64_t from, int64_t to) {
        return std::uniform_int_distribution<int64_t>(from, to)(random);
    };
    const auto ms = [&](int64_t from, int64_t to) { return between(from / 5, to / 5) * 5; };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    const auto tenths = [&](int64_t from, int64_t to) { return double(between(from, to)) / 10; };

    std::vector<E> events;
    // Where each stall that loses part of what it kept is noticed: a server that loses audio
    // in a stall nobody noticed leaves the recording nothing to tell the time it lost by.
    struct Loss
    {
        size_t index; // of its thaw
        int64_t from, to;
    };
    std::vector<Loss> losses;
    // From each stall's freeze to the end of its handover, and whether it was noticed.
    struct Stall
    {
        int64_t from, thawed, to;
        bool noticed;
    };
    std::vector<Stall> stalls;
    int64_t t = ms(1000, 4000);
    const int64_t count = between(1, 5);
    for (int64_t s = 0; s < count; ++s) {
        events.push_back({t, E::freeze});
        const int64_t frozenAt = t;
        // The last delivery came at most 0.1 s before the freeze.
        const bool noticed = chance(0.75);
        t += noticed ? ms(1700, 8000) : ms(200, 1300);
        const int64_t pieces = between(1, 5);
        for (int64_t p = 1; p < pieces; ++p) {
            events.push_back({t, E::thaw, tenths(1, 8)});
            events.push_back({t + 5, E::freeze});
            t += 5 + ms(200, 1490);
        }
        int64_t handedOver = t;
        // Told: no loss after pieces, where what the last part hands over, at once after a
        // quiet, cannot be told from live audio after a short stall.
        switch (between(0, told && pieces > 1 ? 1 : 2)) {
        case 0: // the rest at once
            events.push_back({t, E::thaw});
            break;
        case 1: { // a part at once, then the rest at a pace
            // Told: a catch-up over within the audio a recording keeps movable, 40 s or so.
            const int64_t slowest = told ? std::max<int64_t>(110, 100 + (t - frozenAt) / 400) : 110;
            const double pace = double(between(std::min<int64_t>(slowest, 200), 200)) / 100;
            events.push_back({t, E::thaw, chance(0.5) ? 0.0 : tenths(1, 5), pace});
            handedOver += int64_t(double(t - frozenAt) / (pace - 1));
            break;
        }
        default: // a part, and the rest is lost, once the stall was noticed
            // Told: none of it, where the part's last tenth, which may be the audio of the
            // moment the server went on, cannot be told from what it kept.
            events.push_back({t, E::thaw, told ? 0.0 : tenths(0, 10), 1.5, noticed});
            if (noticed)
                losses.push_back({events.size() - 1, frozenAt - 100,
                                  frozenAt + ScriptedCallAudio::stallLimitMs + 100});
            else // the rest at the thaw's pace
                handedOver += int64_t(double(t - frozenAt) / 0.5);
        }
        stalls.push_back({frozenAt, t, handedOver + 200, noticed});
        t = std::max(t, told ? handedOver + 200 : t) + ms(300, 6000);
    }
    // Stopped at a random moment, in the script's last stall or handover, or a while after.
    int64_t stop = chance(0.5) ? ms(events.front().atMs + 100, t) : t + ms(0, 3000);
    if (told) {
        for (const Stall& stall : stalls) {
            const int64_t noticedAt = stall.from + ScriptedCallAudio::stallLimitMs + 100;
            if ((stall.from <= stop && stop < std::min(noticedAt, stall.thawed)) ||
                (stall.thawed <= stop && stop < stall.to) ||
                (!stall.noticed && stop >= stall.from && stop < stall.to))
                stop = stall.to + 100;
        }
    }
    std::erase_if(events, [&](const E& e) { return e.atMs >= stop; });
    std::vector<std::pair<int64_t, int64_t>> pauses;
    int64_t at = ms(200, 3000);
    while (at < stop && chance(0.6)) {
        const int64_t resumeAt = at + ms(100, 4000);
        if (told) {
            // The whole pause outside every stall and its handover.
            if (std::any_of(stalls.begin(), stalls.end(), [&](const Stall& stall) {
                    return at < stall.to && stall.from - 200 < resumeAt;
                })) {
                at += ms(100, 2000);
                continue;
            }
        }
        events.push_back({at, E::pause});
        pauses.push_back({at, std::min(resumeAt, stop)});
        if (resumeAt >= stop)
            break;
        events.push_back({resumeAt, E::resume});
        at = resumeAt + ms(100, 6000);
    }
    // A pause before a lost stall is noticed delays the notice: that stall keeps what it kept.
    for (const auto& [index, from, to] : losses)
        for (const auto& [pausedAt, resumedAt] : pauses)
            if (pausedAt < to && from < resumedAt && index < events.size())
                events[index].dropRest = false;
    events.push_back({stop, E::stop});
    std::stable_sort(events.begin(), events.end(),
                     [](const E& a, const E& b) { return a.atMs < b.atMs; });
    return {"a random sequence", events};
}

// A script as one line: "freeze@3000 thaw@5000(1.3s) freeze@5005 thaw@7005(0s, then 1.5x)
// stop@9000", a thaw followed at once by a freeze handing over a piece.
inline std::string describe(const std::vector<ServerEvent>& events)
{
    std::ostringstream out;
    for (auto it = events.begin(); it != events.end(); ++it) {
        const ServerEvent& e = *it;
        if (it != events.begin())
            out << ' ';
        static const char* const names[] = {"freeze", "thaw", "pause", "resume", "stop"};
        out << names[e.kind] << '@' << e.atMs;
        if (e.kind != ServerEvent::thaw)
            continue;
        if (std::isinf(e.handOver)) {
            out << "(all)";
            continue;
        }
        out << '(' << e.handOver << 's';
        // A piece: the server stops again at once.
        const bool piece = std::any_of(it + 1, events.end(), [&](const ServerEvent& later) {
            return later.kind == ServerEvent::freeze && later.atMs <= e.atMs + 5;
        });
        if (!piece && e.dropRest)
            out << ", rest lost";
        else if (!piece)
            out << ", then " << e.pace << 'x';
        out << ')';
    }
    return out.str();
}

// A script written as one line of tokens, times in milliseconds: "freeze@3000", "thaw@5000"
// (all it kept at once), "thaw@5000:1.3" (1.3 s at once, the rest at 1.5x), "thaw@5000:0:1.2"
// (the rest at 1.2x), "thaw@5000:0.4:lost" (the rest lost), "pause@T", "resume@T", "stop@T".
// None where a token cannot be read.
inline std::optional<std::vector<ServerEvent>> parseStallScript(const QString& line)
{
    std::vector<ServerEvent> events;
    static const QStringList kinds{"freeze", "thaw", "pause", "resume", "stop"};
    for (const QString& token : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char('@'));
        const auto kind = kinds.indexOf(parts.value(0));
        const QStringList fields = parts.value(1).split(QLatin1Char(':'));
        bool ok = false;
        const int64_t at = fields.value(0).toLongLong(&ok);
        if (parts.size() != 2 || kind < 0 || !ok || fields.size() > 3 ||
            (fields.size() > 1 && kind != ServerEvent::thaw))
            return std::nullopt;
        ServerEvent e{at, ServerEvent::Kind(kind)};
        if (fields.size() > 1)
            e.handOver = fields[1].toDouble(&ok);
        if (ok && fields.size() > 2 && fields[2] == QLatin1String("lost"))
            e.dropRest = true;
        else if (ok && fields.size() > 2)
            e.pace = fields[2].toDouble(&ok);
        if (!ok)
            return std::nullopt;
        events.push_back(e);
    }
    return events;
}

// How many random sequences a test plays, the seed of the first, and whether only what the
// recording can tell: `count`, 1 and only those unless the environment sets
// QUILLMERE_STALL_SEQUENCES, QUILLMERE_STALL_FIRST_SEED and QUILLMERE_STALL_ALL=1, to run more by
// hand; or the scripts of a file, one a line after its family and a tab, named by
// QUILLMERE_STALL_FILE.
struct RandomStallRun
{
    int count;
    uint64_t firstSeed;
    bool told = true;
    QString file;
};
inline RandomStallRun randomStallRun(int count)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUILLMERE_STALL_SEQUENCES", &ok);
    const QByteArray first = qgetenv("QUILLMERE_STALL_FIRST_SEED");
    return {ok ? n : count, first.isEmpty() ? 1 : first.toULongLong(),
            qEnvironmentVariableIntValue("QUILLMERE_STALL_ALL") != 1,
            qEnvironmentVariable("QUILLMERE_STALL_FILE")};
}

// Plays `count` random sequences from `firstSeed`, or the file's, through `play` (which runs one
// and returns the faults it breaks the invariant with), and prints each one broken with its
// script and first fault, and a count: the sequences that break the invariant.
template <typename Play> int countBrokenSequences(const RandomStallRun& run, Play play)
{
    std::vector<std::pair<std::string, StallSequence>> sequences;
    if (!run.file.isEmpty()) {
        QFile file(run.file);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ADD_FAILURE() << "cannot read " << run.file.toStdString();
            return -1;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++number;
            if (line.isEmpty())
                continue;
            const auto events = parseStallScript(line.section(QLatin1Char('\t'), 1));
            if (!events) {
                ADD_FAILURE() << "line " << number << " cannot be read: " << line.toStdString();
                continue;
            }
            sequences.push_back({"line " + std::to_string(number) + " (" +
                                     line.section(QLatin1Char('\t'), 0, 0).toStdString() + ")",
                                 {"a sequence of the file", *events}});
        }
    } else {
        for (uint64_t seed = run.firstSeed; seed < run.firstSeed + uint64_t(run.count); ++seed)
            sequences.push_back(
                {"seed " + std::to_string(seed), randomStallSequence(seed, run.told)});
    }
    int broken = 0;
    for (const auto& [name, sequence] : sequences) {
        const std::vector<std::string> faults = play(sequence);
        if (faults.empty())
            continue;
        ++broken;
        std::cout << "BROKEN " << name << ": " << describe(sequence.events) << "\n  "
                  << faults.size() << " faults, the first: " << faults.front() << '\n';
    }
    std::cout << "stall sequences " << (run.file.isEmpty() ? "from seed " : "of ")
              << (run.file.isEmpty() ? std::to_string(run.firstSeed) : run.file.toStdString())
              << ": " << sequences.size() << " run, " << broken << " broken\n";
    return broken;
}

} // namespace quillmere::test
