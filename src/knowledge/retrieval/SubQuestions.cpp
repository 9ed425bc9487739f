#include "knowledge/retrieval/SubQuestions.h"

#include <QRegularExpression>

namespace quillmere {
namespace {

constexpr auto options =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

#define QUESTION_WORDS                                                                             \
    "(?:which|what|what's|how|who|where|when|does|do|is|are|can|will|did|was|were)"

const QRegularExpression& boundary()
{
    static const QRegularExpression expression(
        QStringLiteral("\\s*(?:,\\s*and|;|\\band|,|--)\\s+(?=" QUESTION_WORDS "\\b)"), options);
    return expression;
}

const QRegularExpression& questionStart()
{
    static const QRegularExpression expression(QStringLiteral("^" QUESTION_WORDS "\\b"), options);
    return expression;
}

#undef QUESTION_WORDS

QString trimmedOf(const QString& text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList subQuestions(const QString& question)
{
    QString marked = question;
    marked.replace(boundary(), QString(QChar(0x1F)));

    QStringList pieces;
    for (const QString& raw : marked.split(QChar(0x1F), Qt::SkipEmptyParts)) {
        const QString piece = trimmedOf(raw, u" ?");
        if (piece.isEmpty() || !questionStart().match(piece).hasMatch())
            continue;
        if (piece.split(u' ', Qt::SkipEmptyParts).size() > 2)
            pieces.append(piece);
    }
    if (pieces.size() < 2)
        return {};

    const auto found = question.indexOf(pieces.first());
    const QString lead = found < 0 ? QString() : trimmedOf(question.left(found), u" ,-;");

    QStringList parts;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!lead.isEmpty())
            parts.append(lead + QStringLiteral(" -- ") + pieces[i]);
        else
            parts.append(i == 0 ? pieces[i] : pieces.first() + QStringLiteral(" -- ") + pieces[i]);
    }
    return parts;
}

} // namespace quillmere
