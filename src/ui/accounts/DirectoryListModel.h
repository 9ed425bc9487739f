#pragma once

#include "ui/design/KeyedListModel.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// One row of the accounts or people list.
struct DirectoryListRow
{
    QUuid id;
    QString title;
    QString detail;
    std::optional<QString> trailing;
    friend bool operator==(const DirectoryListRow&, const DirectoryListRow&) = default;
};

// The rows of the accounts or people list the search lets through, keyed by record id: a
// keystroke that keeps the same rows changes nothing on screen, and a change of counts repaints
// only the rows it touched.
class DirectoryListModel : public KeyedListModel<DirectoryListRow>
{
    Q_OBJECT
public:
    using Row = DirectoryListRow;
    enum Role {
        IdRole = Qt::UserRole + 1,
        DetailRole,
        TrailingRole, // empty when absent
    };

    explicit DirectoryListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace quillmere
