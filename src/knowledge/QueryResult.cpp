/*
 * Turns answer paths into their text and back; reading compares against the written texts, so the
 * strings exist once.
 */
#include "knowledge/QueryResult.h"

namespace quillmere {

QString queryPathText(QueryPath path)
{
    switch (path) {
    case QueryPath::tier1Instant:
        return QStringLiteral("TIER1_INSTANT");
    case QueryPath::tier2Generated:
        return QStringLiteral("TIER2_3_GENERATED");
    case QueryPath::noMatch:
        break;
    }
    return QStringLiteral("NO_MATCH");
}

std::optional<QueryPath> queryPathFromText(const QString& text)
{
    // A new path must be listed here too, or its text gives nullopt.
    for (auto path : {QueryPath::tier1Instant, QueryPath::tier2Generated, QueryPath::noMatch}) {
        if (queryPathText(path) == text)
            return path;
    }
    return std::nullopt;
}

} // namespace quillmere
