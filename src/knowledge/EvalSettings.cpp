/*
 * Turns raw environment values into numbers, a passage selection and on/off switches. The getters
 * at the end fetch their variable through environment(), pass it to a parser and keep the result
 * in a function-local static, so changing the environment after the first call has no effect. The
 * parsers take bytes as arguments and can be tried with other values.
 */
#include "knowledge/EvalSettings.h"

#include <QList>

#include <cerrno>
#include <cstdlib>
#include <locale.h>

namespace quillmere::EvalSettings {
namespace {

std::optional<QByteArray> environment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// Created once and kept for the whole process. With it strtod_l expects a point as decimal
// separator even where the user's locale has a comma.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

std::optional<qint64> parseInteger(const QByteArray& piece)
{
    qsizetype i = 0;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        ++i;
    // An empty piece or a lone sign has no digits to read.
    if (i == piece.size())
        return std::nullopt;
    for (qsizetype j = i; j < piece.size(); ++j) {
        if (piece[j] < '0' || piece[j] > '9')
            return std::nullopt;
    }
    // The piece is sign and digits only now; strtoll has only to report an overflow.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(piece.constData(), &end, 10);
    // strtoll leaves errno alone on success, hence the reset above: an old ERANGE would reject a
    // good number.
    if (errno == ERANGE || end != piece.constData() + piece.size())
        return std::nullopt;
    return qint64(number);
}

} // namespace

std::optional<double> parseNumber(const std::optional<QByteArray>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    // strtod skips leading white space by itself; the whole value must be the number.
    const char first = value->front();
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    if (value->contains('\0'))
        return std::nullopt;
    char* end = nullptr;
    const double number = strtod_l(value->constData(), &end, cLocale());
    // Trailing characters fail here: "0.5x" stops at the x, "0,5" at the comma.
    if (end != value->constData() + value->size())
        return std::nullopt;
    return number;
}

PassageSelection parseSelection(const std::optional<QByteArray>& value)
{
    if (!value)
        return {};
    QList<qint64> numbers;
    for (const QByteArray& piece : value->split(',')) {
        if (piece.isEmpty())
            continue;
        if (const auto number = parseInteger(piece))
            numbers.append(*number);
    }
    // Counted after the dropping: "2,x,6" gives (2, 6), but "1,2,3" falls back to the default, as
    // does "2, 6", whose second piece starts with a space.
    if (numbers.size() != 2)
        return {};
    return {numbers[0], numbers[1]};
}

bool parseSwitch(const std::optional<QByteArray>& value)
{
    // Unset, empty, "false" and "00" all mean on.
    return !(value && *value == "0");
}

std::optional<double> rerankFloor()
{
    static const auto value = parseNumber(environment("QUILLMERE_EVAL_RERANK_FLOOR"));
    return value;
}

std::optional<double> rerankRelativeFloor()
{
    static const auto value = parseNumber(environment("QUILLMERE_EVAL_RERANK_RELATIVE_FLOOR"));
    return value;
}

double ownLanguageSure()
{
    // An unreadable value such as "0,8" gives 0.9 too.
    static const double value = parseNumber(environment("QUILLMERE_EVAL_OWN_SURE")).value_or(0.9);
    return value;
}

PassageSelection selection()
{
    static const auto value = parseSelection(environment("QUILLMERE_EVAL_SELECTION"));
    return value;
}

bool multipartEnabled()
{
    static const bool value = parseSwitch(environment("QUILLMERE_EVAL_MULTIPART"));
    return value;
}

bool answerCheckEnabled()
{
    static const bool value = parseSwitch(environment("QUILLMERE_EVAL_ANSWER_CHECK"));
    return value;
}

} // namespace quillmere::EvalSettings
