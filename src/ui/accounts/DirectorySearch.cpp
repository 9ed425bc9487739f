#include "ui/accounts/DirectorySearch.h"

#include "ui/accounts/AccountsLogic.h"

#include <numeric>

namespace quillmere {

namespace {

bool anyContains(const QStringList& texts, const QString& query)
{
    for (const QString& text : texts) {
        if (text.contains(query))
            return true;
    }
    return false;
}

} // namespace

void DirectorySearch::setKeys(QList<QStringList> keys)
{
    keys_ = std::move(keys);
    hasLast_ = false;
    lastRows_.clear();
}

const QList<qsizetype>& DirectorySearch::filter(const QString& query)
{
    const QString q = AccountsLogic::normaliseQuery(query);
    if (hasLast_ && q == lastQuery_)
        return lastRows_;
    // A row whose text contains the longer query contains the shorter one too, so only the
    // previous matches can pass a query that extends it.
    const bool narrows = hasLast_ && q.contains(lastQuery_);
    QList<qsizetype> rows;
    if (q.isEmpty()) {
        rows.resize(keys_.size());
        std::iota(rows.begin(), rows.end(), qsizetype(0));
    } else if (narrows) {
        rows.reserve(lastRows_.size());
        for (const qsizetype row : std::as_const(lastRows_)) {
            if (anyContains(keys_[row], q))
                rows.append(row);
        }
    } else {
        for (qsizetype row = 0; row < keys_.size(); ++row) {
            if (anyContains(keys_[row], q))
                rows.append(row);
        }
    }
    lastQuery_ = q;
    lastRows_ = std::move(rows);
    hasLast_ = true;
    return lastRows_;
}

} // namespace quillmere
