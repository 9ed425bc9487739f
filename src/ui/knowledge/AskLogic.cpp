#include "ui/knowledge/AskLogic.h"

namespace quillmere::AskLogic {

QString trimSpacesTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool sendEnabled(const QString& queryText)
{
    return !trimSpacesTabs(queryText).isEmpty();
}

PendingArea pendingArea(bool pending, bool pastQuietThreshold, bool historyEmpty)
{
    if (pending)
        return pastQuietThreshold ? PendingArea::stillLooking : PendingArea::dots;
    return historyEmpty ? PendingArea::hint : PendingArea::none;
}

ResultPresentation presentation(const QueryResult& result)
{
    using Kind = ResultPresentation::Kind;
    using Pill = ResultPresentation::Pill;
    if (result.path == QueryPath::noMatch)
        return {Kind::noMatch, Pill::none,
                result.answer.isEmpty() ? QString::fromUtf8(noMatchText) : result.answer,
                std::nullopt};
    const std::optional<QString> prefixed =
        result.source ? std::optional(QString::fromUtf8(sourcePrefix) + *result.source)
                      : std::nullopt;
    if (result.mayNotAnswer && !result.checkPending)
        return {Kind::doubt, Pill::none, result.answer, prefixed};
    if (result.checkPending)
        return {Kind::stack, Pill::checking, result.answer, prefixed};
    if (result.path == QueryPath::tier2Generated)
        return {Kind::stack, Pill::likely, result.answer, prefixed};
    return {Kind::stack, Pill::high, result.answer, result.source};
}

EntryDecor entryDecor(int index)
{
    return {index == 1, index == 0 ? 1.0 : 0.7};
}

} // namespace quillmere::AskLogic
