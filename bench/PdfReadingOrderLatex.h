#pragma once

// The reading-order benchmark's plain tables and prose set in LaTeX, its fourth producer:
// tabular tables with and without rules, and prose in multicols or the two-column class.

#include "PdfReadingOrderFamilies.h"

namespace quillmere::bench::pdf {

// The opening of a LaTeX document: its class options, page and fonts, without page numbers (a
// number is no piece of the text), its ligatures read back as letters.
inline QString latexOpening(Random& random, const QString& classOptions, const QString& geometry,
                            bool german)
{
    static const char* const fonts[] = {"\\usepackage{lmodern}\n", "\\usepackage{mathptmx}\n",
                                        "\\usepackage{helvet}\n"
                                        "\\renewcommand{\\familydefault}{\\sfdefault}\n"};
    return QStringLiteral("\\documentclass[%1]{article}\n"
                          "\\usepackage[%2]{geometry}\n"
                          "\\usepackage[T1]{fontenc}\n"
                          "\\usepackage[utf8]{inputenc}\n"
                          "%3"
                          "\\usepackage[%4]{babel}\n"
                          "\\input{glyphtounicode}\n\\pdfgentounicode=1\n"
                          "\\pagestyle{empty}\n")
        .arg(classOptions, geometry, QLatin1String(fonts[between(random, 0, 2)]),
             german ? u"ngerman" : u"english");
}

// How the paragraphs of a page are set apart.
enum class Spacing { tight, spaced, indented };

inline QString latexSpacing(Spacing spacing)
{
    switch (spacing) {
    case Spacing::tight:
        return QStringLiteral("\\setlength{\\parindent}{0pt}\n\\setlength{\\parskip}{0pt}\n");
    case Spacing::spaced:
        return QStringLiteral("\\setlength{\\parindent}{0pt}\n"
                              "\\setlength{\\parskip}{0.6\\baselineskip}\n");
    case Spacing::indented:
        return QStringLiteral("\\setlength{\\parindent}{1.5em}\n\\setlength{\\parskip}{0pt}\n");
    }
    return {};
}

// Prose columns in LaTeX, as the plain prose family sets them in groff and WeasyPrint: a
// full-width title, headings before some paragraphs, in `multicols` or the two-column class.
inline Document latexProse(Random& random, const QString& folder, int index)
{
    Document document;
    document.family = Family::prose;
    document.producer = Producer::latex;
    const bool twocolumn = chance(random);
    const int columns = twocolumn ? 2 : between(random, 2, 3);
    const bool german = chance(random);
    const bool tight = chance(random);
    const bool justified = chance(random);
    document.name =
        QStringLiteral("%1/prose-%2-%3col-%4-%5-%6-%7")
            .arg(folder)
            .arg(index)
            .arg(columns)
            .arg(german ? u"de" : u"en", tight ? u"tight" : u"spaced",
                 justified ? u"justified" : u"left", twocolumn ? u"twocolumn" : u"multicol");
    SentenceSource sentences(random, german);
    const QString title = german ? QStringLiteral("Quillmere für Vertriebsteams")
                                 : QStringLiteral("Quillmere for sales teams");
    document.pieces << title;
    QString body;
    const int count = between(random, 6, columns == 2 ? 10 : 14);
    for (int p = 0; p < count && !sentences.empty(); ++p) {
        if (p > 0 && between(random, 0, 3) == 0) {
            const QString heading =
                german ? pick(random, germanHeadings) : pick(random, englishHeadings);
            body += QStringLiteral("\\subsection*{%1}\n").arg(latex(heading));
            document.pieces << heading;
        }
        const QString text = paragraph(sentences, between(random, 1, 3));
        body += latex(text) + QStringLiteral("\n\n");
        document.paragraphs << text;
        document.pieces << text;
    }
    static const char* const pages[] = {"a4paper", "letterpaper", "a5paper,landscape"};
    const QString size = QStringLiteral("%1pt").arg(std::array{10, 11, 12}[between(random, 0, 2)]);
    QString source = latexOpening(random, twocolumn ? size + QStringLiteral(",twocolumn") : size,
                                  QStringLiteral("%1,margin=%2cm")
                                      .arg(QLatin1String(pages[between(random, 0, 2)]))
                                      .arg(between(random, 15, 25) / 10.0),
                                  german);
    if (columns == 2 && !twocolumn)
        source += QStringLiteral("\\setlength{\\columnsep}{%1em}\n").arg(between(random, 1, 3));
    source += QStringLiteral("\\usepackage{multicol}\n") +
              latexSpacing(tight ? Spacing::indented : Spacing::spaced) +
              QStringLiteral("\\begin{document}\n");
    const QString ragged = justified ? QString() : QStringLiteral("\\raggedright\n");
    if (twocolumn) {
        source +=
            QStringLiteral("\\twocolumn[\\section*{%1}]\n%2%3").arg(latex(title), ragged, body);
    } else {
        source += QStringLiteral("\\section*{%1}\n\\begin{multicols}{%2}\n%3%4"
                                 "\\end{multicols}\n")
                      .arg(latex(title))
                      .arg(columns)
                      .arg(ragged, body);
    }
    source += QStringLiteral("\\end{document}\n");
    writeFile(document.name + QStringLiteral(".tex"), source);
    return document;
}

// A tabular's source: `l` columns (amounts set right), with or without rules between columns
// and rows, its header in bold.
inline QString latexTabular(Random& random, const QList<QStringList>& rows, bool header, bool ruled,
                            bool boxed, bool amounts)
{
    const int columns = int(rows.first().size());
    QStringList formats;
    for (int c = 0; c < columns; ++c)
        formats << (amounts && c == columns - 1 ? QStringLiteral("r") : QStringLiteral("l"));
    const QString bar = boxed ? QStringLiteral("|") : QString();
    QString source = QStringLiteral("\\begin{tabular}{%1%2%1}\n")
                         .arg(bar, formats.join(boxed ? QStringLiteral("|") : QString()));
    if (boxed || (ruled && chance(random)))
        source += QStringLiteral("\\hline\n");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (const QString& cell : rows[r])
            cells << (r == 0 && header ? QStringLiteral("\\textbf{%1}").arg(latex(cell))
                                       : latex(cell));
        source += cells.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\");
        const bool last = r == rows.size() - 1;
        if (boxed || (ruled && (last || (r == 0 && header) || chance(random))))
            source += QStringLiteral(" \\hline");
        source += QLatin1Char('\n');
    }
    return source + QStringLiteral("\\end{tabular}\n");
}

// A table between a heading with a paragraph and a closing paragraph, in LaTeX.
inline void writeLatexTable(Random& random, Document& document, const QList<QStringList>& rows,
                            bool header, bool ruled, bool boxed, bool amounts, int points,
                            const QString& heading, const QString& intro, const QString& outro)
{
    QString source = latexOpening(random, QStringLiteral("%1pt").arg(points),
                                  QStringLiteral("a4paper,margin=2cm"), false);
    source += latexSpacing(Spacing::spaced) + QStringLiteral("\\begin{document}\n");
    source += QStringLiteral("\\subsection*{%1}\n%2\n\n").arg(latex(heading), latex(intro));
    if (chance(random))
        source += QStringLiteral("\\noindent");
    source += latexTabular(random, rows, header, ruled, boxed, amounts);
    source += QStringLiteral("\n%1\n\\end{document}\n").arg(latex(outro));
    writeFile(document.name + QStringLiteral(".tex"), source);
}

// A plain table in LaTeX's tabular, drawn as the plain tables are: cells of one to six words,
// with and without a price column, boxed with rules or not.
inline Document latexTable(Random& random, const QString& folder, int index)
{
    Document document;
    document.table = true;
    document.producer = Producer::latex;
    document.name = QStringLiteral("%1/table-%2-latex").arg(folder).arg(index);
    const int columns = between(random, 2, 4);
    const int rowCount = between(random, 2, 7);
    const bool priced = chance(random);
    const bool boxed = chance(random);
    const bool ruled = !boxed && chance(random);
    const int casing = between(random, 0, 2);
    // A tabular sets every cell on one line, as groff does.
    const int maxWords = std::max(1, std::min(6, 13 / columns));
    const QList<QStringList> rows =
        plainTableRows(random, document, columns, rowCount, priced, casing, maxWords);
    const auto [heading, intro, outro] = aroundTable(random, document);
    writeLatexTable(random, document, rows, true, ruled, boxed, priced,
                    std::array{10, 11, 12}[between(random, 0, 2)], heading, intro, outro);
    return document;
}

// The LaTeX documents of the plain tables and prose, drawn from a stream of their own after
// theirs, so that the groff and WeasyPrint documents stay as they were for a seed.
inline QList<Document> latexDocuments(Family family, int count, int firstIndex, int seed,
                                      const QString& folder)
{
    std::seed_seq sequence{seed, int(family)};
    Random random(sequence);
    QList<Document> documents;
    for (int i = 0; i < count; ++i) {
        documents << (family == Family::tables ? latexTable(random, folder, firstIndex + i)
                                               : latexProse(random, folder, firstIndex + i));
    }
    return documents;
}

} // namespace quillmere::bench::pdf
