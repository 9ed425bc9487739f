#include "ui/live/LiveConversationLogic.h"

namespace quillmere::LiveConversationLogic {

OriginLabel originLabel(LiveAutoAnswer::Origin origin)
{
    switch (origin) {
    case LiveAutoAnswer::Origin::them:
        return {QStringLiteral("Detected"), QStringLiteral("waveform.badge.magnifyingglass"), false,
                QMColor::Token::accent};
    case LiveAutoAnswer::Origin::youSaid:
        return {QStringLiteral("You said"), QStringLiteral("mic"), true, QMColor::Token::textMuted};
    case LiveAutoAnswer::Origin::typed:
        break;
    }
    return {QStringLiteral("You asked"), QString(), true, QMColor::Token::textMuted};
}

AnswerView answerView(const std::optional<QueryResult>& result)
{
    AnswerView view;
    if (!result)
        return view;
    // A failed lookup carries its error text as the answer: none of it is shown.
    if (result->path == QueryPath::noMatch) {
        view.kind = AnswerView::Kind::noMatch;
        return view;
    }
    view.answer = result->answer;
    const QString prefix = QString::fromUtf8(Text::sourcePrefix);
    if (result->mayNotAnswer && !result->checkPending) {
        view.kind = AnswerView::Kind::doubtful;
        if (result->source)
            view.sourceLine = prefix + *result->source;
        return view;
    }
    view.kind = AnswerView::Kind::answer;
    const bool instant = result->path == QueryPath::tier1Instant;
    if (result->checkPending)
        view.pill = AnswerView::Pill::checking;
    else
        view.pill = instant ? AnswerView::Pill::confident : AnswerView::Pill::likely;
    if (result->source)
        view.sourceLine = instant ? *result->source : prefix + *result->source;
    return view;
}

QString pillLabel(AnswerView::Pill pill)
{
    switch (pill) {
    case AnswerView::Pill::confident:
        return QString::fromUtf8(Text::highConfidence);
    case AnswerView::Pill::likely:
        return QString::fromUtf8(Text::likelyAnswer);
    case AnswerView::Pill::none:
    case AnswerView::Pill::checking:
        break;
    }
    return {};
}

std::optional<QString> submittableText(const QString& text)
{
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    return text.sliced(begin, end - begin);
}

bool askEnabled(const QString& text)
{
    return submittableText(text).has_value();
}

} // namespace quillmere::LiveConversationLogic
