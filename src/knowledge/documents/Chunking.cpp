/*
 * Cuts a document's text into short passages and labels them with where they came from.
 * sentenceChunks drives the work: it unifies line ends, splits the text into blocks at blank
 * lines, remembers the latest section heading, and turns a block into table rows or into groups of
 * sentences. documentTitle is a separate entry that finds a name for the document; sentenceChunks
 * takes its title from the caller. Limits are counted in characters as the user sees them, while
 * string positions are in UTF-16 units, so the two must not be mixed.
 */
#include "knowledge/documents/Chunking.h"

#include "knowledge/TextLength.h"
#include "platform/PlainText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace quillmere::Chunking {

namespace {

constexpr qsizetype titleLength = 80;
constexpr qsizetype contextLength = 150;
// The packing limit before the label and context are put in front, so finished passages can be
// longer.
constexpr qsizetype passageLength = 400;
// A sentence up to this length stays whole even when it exceeds passageLength; a longer one is cut
// into pieces of at most passageLength.
constexpr qsizetype wholeSentenceLength = 1200;

const QString labelSeparator = QStringLiteral(" \u203A ");
const QString ellipsis = QStringLiteral("\u2026");

QRegularExpression pattern(const char* text)
{
    // Unicode properties so that \s also matches no-break and other Unicode spaces.
    return QRegularExpression(QString::fromUtf8(text),
                              QRegularExpression::UseUnicodePropertiesOption);
}

bool isSpaceOrTab(QChar c)
{
    return c.unicode() == 0x09 || c.category() == QChar::Separator_Space;
}

template <typename Predicate> QString trimmedBy(QStringView text, Predicate drop)
{
    qsizetype start = 0, end = text.size();
    while (start < end && drop(text[start]))
        ++start;
    while (end > start && drop(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

QString trimmed(QStringView text)
{
    return trimmedBy(text, isSpaceOrTab);
}

QString trimmedAll(QStringView text)
{
    return PlainText::trimmedWhitespaceAndLineBreaks(text);
}

// Characters as the user sees them, with a shortcut for text that holds no combining marks
// (chunking counts every sentence and passage).
qsizetype characterCount(const QString& text)
{
    bool simple = true;
    for (QChar c : text) {
        // Below U+0300 one UTF-16 unit is one character, so size() is exact. The carriage return
        // is the exception, because "\r\n" forms a single grapheme cluster.
        if (c.unicode() >= 0x300 || c.unicode() == u'\r') {
            simple = false;
            break;
        }
    }
    return simple ? text.size() : graphemeCount(text);
}

// The first `count` characters.
QString characterPrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

// Line ends are "\n" everywhere below; a carriage return would otherwise end up in titles and
// headings.
QString withUnixLineEnds(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result = text;
    // Pairs go first: replacing single carriage returns first would turn "\r\n" into two line
    // breaks, which paragraphBlocks reads as a paragraph end.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString collapsedWhitespace(const QString& text)
{
    static const QRegularExpression whitespace = pattern("\\s+");
    QString result = text;
    result.replace(whitespace, QStringLiteral(" "));
    return trimmed(result);
}

QString withoutPathExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Keeps names without an extension and dot files: "docs/.env" has its dot right after the
    // slash. "docs/plan.v2.md" becomes "docs/plan.v2".
    if (dot <= slash + 1)
        return name;
    return name.left(dot);
}

} // namespace

// Tries four places in turn: a `title:` line in front matter, a # heading, a short first line, and
// finally the source name without its extension.
QString documentTitle(const QString& rawText, const QString& source)
{
    const QString text = withUnixLineEnds(rawText);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = trimmed(line);

    if (lines.first() == u"---") {
        for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 30); ++i) {
            if (!lines[i].startsWith(QStringLiteral("title:")))
                continue;
            const QString value = trimmedBy(trimmed(QStringView(lines[i]).mid(6)),
                                            [](QChar c) { return c == u'"' || c == u'\''; });
            if (!value.isEmpty())
                return characterPrefix(value, titleLength);
            // An empty title ends this search and leaves the choice to the headings.
            break;
        }
    }

    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 40); ++i) {
        if (!lines[i].startsWith(QLatin1Char('#')))
            continue;
        qsizetype hashes = 0;
        while (hashes < lines[i].size() && lines[i][hashes] == u'#')
            ++hashes;
        const QString heading = trimmed(QStringView(lines[i]).mid(hashes));
        if (!heading.isEmpty())
            return characterPrefix(heading, titleLength);
        break;
    }

    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        // Just the first line with text is considered: a long one, or one ending in a full stop,
        // is taken for running text.
        if (characterCount(line) > titleLength || line.endsWith(QLatin1Char('.')))
            break;
        static const QRegularExpression spaces = pattern("[\\p{Zs}\\t]+");
        QString title = line;
        title.replace(spaces, QStringLiteral(" "));
        return title;
    }

    return withoutPathExtension(source);
}

QStringList sentenceChunks(const QString& rawText, const QString& title)
{
    QStringList passages;
    // Carries over between blocks: a paragraph without a heading of its own keeps the last one
    // found.
    QString heading;
    for (const QString& block : paragraphBlocks(withUnixLineEnds(rawText))) {
        if (const auto blockHeading = sectionHeading(block))
            heading = *blockHeading;
        // Gives "[Guide › Pricing] ", or "[Guide] " when there is no heading or it merely repeats
        // the title.
        const QString label =
            !heading.isEmpty() && heading != title
                ? QLatin1Char('[') + title + labelSeparator + heading + QStringLiteral("] ")
                : QLatin1Char('[') + title + QStringLiteral("] ");
        QStringList blockPassages;
        if (const auto rows = markdownTableRowChunks(block)) {
            blockPassages = *rows;
        } else {
            QString context = firstSentence(block);
            if (characterCount(context) > contextLength) {
                context = characterPrefix(context, contextLength);
                // Goes back to the last space so that no word is cut in half; a context without a
                // space keeps its full contextLength.
                const qsizetype space = context.lastIndexOf(QLatin1Char(' '));
                if (space >= 0)
                    context.truncate(space);
                context += ellipsis;
            }
            blockPassages = sentenceChunksWithinBlock(block, context);
        }
        for (const QString& passage : blockPassages)
            passages << label + passage;
    }
    return passages;
}

QStringList paragraphBlocks(const QString& text)
{
    static const QRegularExpression separator = pattern("\\n[ \\t]*\\n[ \\t\\n]*");
    QStringList blocks;
    for (const QString& piece : text.split(separator)) {
        const QString block = trimmedAll(piece);
        if (!block.isEmpty())
            blocks << block;
    }
    // The result is thus never empty; blank text comes back as it is and later yields no passages.
    if (blocks.isEmpty())
        blocks << text;
    return blocks;
}

// Reads the block's first line and leaves the block unchanged, so the heading's words stay in the
// text as well. nullopt makes sentenceChunks keep its previous heading.
std::optional<QString> sectionHeading(const QString& block)
{
    const qsizetype end = block.indexOf(QLatin1Char('\n'));
    QString line = trimmed(QStringView(block).left(end < 0 ? block.size() : end));
    if (line.startsWith(QLatin1Char('#'))) {
        qsizetype hashes = 0;
        while (hashes < line.size() && line[hashes] == u'#')
            ++hashes;
        const QString heading = trimmed(QStringView(line).mid(hashes));
        if (heading.isEmpty())
            return std::nullopt;
        return characterPrefix(heading, titleLength);
    }
    static const QRegularExpression capitals = pattern("^[A-Z][A-Z0-9 /&-]+$");
    const qsizetype length = characterCount(line);
    if (length >= 3 && length <= 40 && capitals.match(line).hasMatch())
        return line;
    return std::nullopt;
}

QStringList cells(const QString& line)
{
    QStringView rest(line);
    // One outer pipe per side is dropped, so "| Basic | 10 |" gives two cells and not four. Empty
    // cells inside are kept, which holds the columns in step with the headers.
    if (rest.startsWith(QLatin1Char('|')))
        rest = rest.mid(1);
    if (rest.endsWith(QLatin1Char('|')))
        rest.chop(1);
    QStringList result;
    for (QStringView piece : rest.split(QLatin1Char('|')))
        result << trimmed(piece);
    return result;
}

// The table has to open its block: header row, separator row, then data. Otherwise nullopt sends
// the block to sentence splitting.
std::optional<QStringList> markdownTableRowChunks(const QString& block)
{
    QStringList lines;
    for (const QString& raw : block.split(QLatin1Char('\n'))) {
        const QString line = trimmed(raw);
        if (!line.isEmpty())
            lines << line;
    }
    if (lines.size() < 2)
        return std::nullopt;
    if (!lines[0].startsWith(QLatin1Char('|')) || !lines[0].endsWith(QLatin1Char('|')))
        return std::nullopt;
    static const QRegularExpression separatorRow = pattern("^\\|[\\s:-]+(\\|[\\s:-]+)*\\|$");
    if (!separatorRow.match(lines[1]).hasMatch())
        return std::nullopt;
    const QStringList headers = cells(lines[0]);
    if (headers.size() < 2)
        return std::nullopt;
    QStringList rows;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1Char('|')))
            continue;
        const QStringList values = cells(lines[i]);
        QStringList pairs;
        // Headers Plan and Price with the row "| Basic | 10 |" give "Plan: Basic. Price: 10." The
        // shorter list sets the limit, so both indexes stay in range.
        for (qsizetype k = 0; k < std::min(headers.size(), values.size()); ++k)
            pairs << headers[k] + QStringLiteral(": ") + values[k] + QLatin1Char('.');
        rows << pairs.join(QLatin1Char(' '));
    }
    if (rows.isEmpty())
        return std::nullopt;
    return rows;
}

QString firstSentence(const QString& block)
{
    const QString text = collapsedWhitespace(block);
    if (text.isEmpty())
        return {};
    const QStringList sentences = splitSentences(text);
    if (sentences.isEmpty())
        return characterPrefix(text, 60);
    return sentences.first();
}

QStringList splitSentences(const QString& text)
{
    // The lookbehind leaves the punctuation with its sentence, and the required white space keeps
    // "4.5" together. U+001F, a control character, marks the cuts.
    static const QRegularExpression afterEnd = pattern("(?<=[.!?])\\s+");
    QString marked = text;
    marked.replace(afterEnd, QStringLiteral("\u001F"));
    QStringList sentences;
    for (QStringView piece : QStringView(marked).split(QChar(0x1F), Qt::SkipEmptyParts)) {
        const QString sentence = trimmed(piece);
        if (!sentence.isEmpty())
            sentences << sentence;
    }
    return sentences;
}

QStringList splitOverlong(const QString& sentence)
{
    if (characterCount(sentence) <= wholeSentenceLength)
        return {sentence};
    QStringList pieces;
    QString current;
    qsizetype currentLength = 0;
    // currentLength must stay equal to the character count of `current`, so both are reset
    // together.
    const auto emit = [&] {
        pieces << current;
        current.clear();
        currentLength = 0;
    };
    for (const QString& whole : sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString word = whole;
        qsizetype wordLength = characterCount(word);
        if (!current.isEmpty() && currentLength + 1 + wordLength > passageLength)
            emit();
        // A word of 900 characters gives two pieces of 400, and the remaining 100 start the next
        // piece. The cut uses head.size() because mid() counts UTF-16 units, while wordLength
        // counts characters.
        while (wordLength > passageLength) {
            if (!current.isEmpty())
                emit();
            const QString head = characterPrefix(word, passageLength);
            pieces << head;
            word = word.mid(head.size());
            wordLength -= passageLength;
        }
        if (word.isEmpty())
            continue;
        if (current.isEmpty()) {
            current = word;
            currentLength = wordLength;
        } else {
            current += QLatin1Char(' ') + word;
            currentLength += 1 + wordLength;
        }
    }
    if (!current.isEmpty())
        emit();
    return pieces;
}

// Packs sentences greedily: with lengths 180, 150 and 100, the first two make 331 with their space
// and the third would make 432, so it opens a new passage. A sentence over passageLength that
// splitOverlong kept whole gets a passage to itself.
QStringList sentenceChunksWithinBlock(const QString& block, const QString& contextLabel)
{
    const QString text = collapsedWhitespace(block);
    if (text.isEmpty())
        return {};
    QStringList sentences = splitSentences(text);
    if (sentences.isEmpty())
        sentences << text;

    QStringList passages;
    QString current;
    qsizetype currentLength = 0;
    for (const QString& sentence : sentences) {
        for (const QString& piece : splitOverlong(sentence)) {
            const qsizetype pieceLength = characterCount(piece);
            const qsizetype candidateLength =
                current.isEmpty() ? pieceLength : currentLength + 1 + pieceLength;
            if (candidateLength <= passageLength) {
                if (!current.isEmpty())
                    current += QLatin1Char(' ');
                current += piece;
                currentLength = candidateLength;
            } else {
                // `current` is empty when the very first piece is already over the limit; without
                // the test an empty passage would be stored.
                if (!current.isEmpty())
                    passages << current;
                current = piece;
                currentLength = pieceLength;
            }
        }
    }
    if (!current.isEmpty())
        passages << current;

    // The first passage already opens with the sentence the context is made from, so just the
    // later ones get it.
    if (passages.size() > 1 && !contextLabel.isEmpty()) {
        for (qsizetype i = 1; i < passages.size(); ++i)
            passages[i] = contextLabel + QLatin1Char(' ') + passages[i];
    }
    return passages;
}

} // namespace quillmere::Chunking
