#include "knowledge/retrieval/RenderingText.h"

#include "knowledge/TextLength.h"

namespace quillmere::RenderingText {

QString prompt(const QString& question, const QString& languageName, int count)
{
    return QStringLiteral("Translate this question into ") + languageName +
           QStringLiteral(". Give up to ") + QString::number(count) +
           QStringLiteral(" different ") + languageName +
           QStringLiteral(" phrasings someone might use for the same question, using common "
                          "business and software terms, one per line, most literal first. Keep "
                          "names, product names, numbers and version numbers exactly as written. "
                          "Reply with the questions only.\n\n") +
           question;
}

QStringList phrasings(const QString& reply, const QString& question, int count)
{
    static const QString marks = QStringLiteral(" \"'\u201C\u201D\u00AB\u00BB-*0123456789.)");
    const qsizetype limit = 3 * graphemeCount(question) + 40;

    QStringList kept;
    for (const QString& line : reply.split(u'\n', Qt::SkipEmptyParts)) {
        if (kept.size() >= count)
            break;
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && marks.contains(line[begin]))
            ++begin;
        while (end > begin && marks.contains(line[end - 1]))
            --end;
        const QString phrasing = line.mid(begin, end - begin);
        if (!phrasing.isEmpty() && graphemeCount(phrasing) < limit)
            kept.append(phrasing);
    }
    return kept;
}

} // namespace quillmere::RenderingText
