#pragma once

#include "knowledge/QueryResult.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// One card of the live conversation: a question heard from the other side, a lookup the user
// announced, or a question typed in the live panel, with its answer once the lookup returned.
struct LiveAutoAnswer
{
    enum class Origin { them, youSaid, typed };

    QUuid id = QUuid::createUuid();
    QString question;
    Origin origin = Origin::them;
    std::optional<QueryResult> result; // absent while the lookup runs

    friend bool operator==(const LiveAutoAnswer&, const LiveAutoAnswer&) = default;
};

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::LiveAutoAnswer)
