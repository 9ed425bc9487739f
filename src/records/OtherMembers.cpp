/*
 * Keeps unrecognised members in a list sorted by name that is created at the first insert.
 */
#include "records/OtherMembers.h"

#include <algorithm>

namespace quillmere {

void OtherMembers::insert(QByteArrayView name, QByteArray value)
{
    if (!d_)
        d_ = new Data;
    QList<Member>& members = d_->members;
    // Finds either the same name, whose value is replaced, or the place where a new member keeps
    // the order.
    const auto at = std::lower_bound(
        members.begin(), members.end(), name,
        [](const Member& m, QByteArrayView n) { return QByteArrayView(m.name) < n; });
    if (at != members.end() && QByteArrayView(at->name) == name)
        at->value = std::move(value);
    else
        members.insert(at, Member{name.toByteArray(), std::move(value)});
}

bool operator==(const OtherMembers& a, const OtherMembers& b)
{
    if (a.d_ == b.d_)
        return true;
    return a.d_ && b.d_ && a.d_->members == b.d_->members;
}

} // namespace quillmere
