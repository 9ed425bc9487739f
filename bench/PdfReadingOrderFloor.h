#pragma once

// What earlier versions of the reading order read of each generated document, which the
// reading-order benchmark holds the extractor to.
//
// Earlier readers are built from the repository's history (bench/pdf-reading-order-history:
// that commit's reading order around bench/history/PdfReadingOrderReader.cpp) and named to a run
// by QUILLMERE_BENCH_READERS=name=program,...; a run reads every document with each of them too.
// The floor keeps their scores of every document of seeds 1 to 20 in
// bench/pdf-reading-order-floor.txt (made by bench/pdf-reading-order-floor), so that a run needs
// no earlier reader built: a header line names the readers, oldest first, and each further line
// is a document's key (a hash of its producer and source, as the typeset cache keeps it) with
// each reader's units whole, paragraphs whole and mixed lines, apart by slashes; a page of the
// kinds made by other hands has a fourth count, the words lost against pdftotext. A reader that
// did not read a document has "-" (a floor gathered from a run that read only some documents
// with it), and the document is held to the others.
//
//   readers 491e3cb 53446fe 7d1f30b
//   0f3a9c2e41d7b8a6 12/1/0 9/1/2 12/1/0
//   5b1e07d3a9c4f812 8/3/0/0 8/2/1/0 8/3/0/0

#include "PdfReadingOrderTypesetting.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace quillmere::bench::pdf {

// The text of one reading, scored against its document.
struct Score
{
    int unitsWhole = 0;
    int paragraphsWhole = 0;
    int mixedLines = 0;
    int wordsLost = 0; // against pdftotext, counted on the kinds' pages alone

    // Whether this reading falls behind another: fewer units or paragraphs whole, or more lines
    // mixing pieces or words lost.
    bool behind(const Score& other) const
    {
        return unitsWhole < other.unitsWhole || paragraphsWhole < other.paragraphsWhole ||
               mixedLines > other.mixedLines || wordsLost > other.wordsLost;
    }
};

// The best of some readings on each count: the most units and paragraphs whole, the fewest
// mixed lines and words lost.
inline Score bestOf(const QList<Score>& scores)
{
    Score best{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    for (const Score& score : scores) {
        best.unitsWhole = std::max(best.unitsWhole, score.unitsWhole);
        best.paragraphsWhole = std::max(best.paragraphsWhole, score.paragraphsWhole);
        best.mixedLines = std::min(best.mixedLines, score.mixedLines);
        best.wordsLost = std::min(best.wordsLost, score.wordsLost);
    }
    return best;
}

// An earlier reader built from history: its name (the commit) and its program.
struct EarlierReader
{
    QString name;
    QString program;
};

// The earlier readers QUILLMERE_BENCH_READERS names, as name=program pairs apart by commas;
// none where a pair is malformed or a program is missing (told on the error output).
inline QList<EarlierReader> earlierReadersNamed(const QString& setting, bool* ok)
{
    QList<EarlierReader> readers;
    *ok = true;
    for (const QString& pair : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const EarlierReader reader{pair.left(equals), pair.mid(equals + 1)};
        if (equals <= 0 || !QFileInfo(reader.program).isExecutable()) {
            std::fprintf(stderr, "QUILLMERE_BENCH_READERS: %s is no name=program pair\n",
                         qPrintable(pair));
            *ok = false;
            return {};
        }
        readers << reader;
    }
    return readers;
}

// What an earlier reader reads of a PDF: its program's output.
inline QString earlierReading(const EarlierReader& reader, const QString& pdf)
{
    QByteArray out;
    if (!run(reader.program, {pdf}, &out))
        return {};
    return QString::fromUtf8(out);
}

// A score as the floor writes it; with the words lost on a kind's page.
inline QString scoreText(const Score& score, bool withLost)
{
    const QString text = QStringLiteral("%1/%2/%3")
                             .arg(score.unitsWhole)
                             .arg(score.paragraphsWhole)
                             .arg(score.mixedLines);
    return withLost ? text + QStringLiteral("/%1").arg(score.wordsLost) : text;
}

// The floor as read from its file: the readers it names and each document's scores.
class Floor
{
public:
    // An empty floor where the file is missing; false where it is unreadable.
    bool load(const QString& path)
    {
        QFile file(path);
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.first() == QLatin1String("readers")) {
                readers_ = fields.mid(1);
                continue;
            }
            if (fields.size() != readers_.size() + 1)
                return false;
            QList<std::optional<Score>> scores;
            for (const QString& field : fields.mid(1)) {
                if (field == u"-") {
                    scores << std::nullopt;
                    continue;
                }
                const QStringList counts = field.split(QLatin1Char('/'));
                if (counts.size() != 3 && counts.size() != 4)
                    return false;
                scores << Score{counts[0].toInt(), counts[1].toInt(), counts[2].toInt(),
                                counts.value(3).toInt()};
            }
            scores_.insert(fields.first(), scores);
        }
        return true;
    }

    // The readers it holds, oldest first.
    const QStringList& readers() const { return readers_; }
    // A document's scores by those readers (none by a reader that did not read it), or none.
    const QList<std::optional<Score>>* find(const QString& key) const
    {
        const auto found = scores_.constFind(key);
        return found == scores_.constEnd() ? nullptr : &*found;
    }

private:
    QStringList readers_;
    QHash<QString, QList<std::optional<Score>>> scores_;
};

// A document's key in the floor: its typeset PDF's hash, shortened.
inline QString floorKey(const TypesetCache& cache, const Document& document)
{
    return cache.keyOf(document).left(16);
}

} // namespace quillmere::bench::pdf
