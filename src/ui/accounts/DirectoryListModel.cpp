#include "ui/accounts/DirectoryListModel.h"

namespace quillmere {

DirectoryListModel::DirectoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void DirectoryListModel::setRows(QList<Row> rows)
{
    const bool sameIds = rows.size() == rows_.size() &&
                         std::equal(rows.cbegin(), rows.cend(), rows_.cbegin(),
                                    [](const Row& a, const Row& b) { return a.id == b.id; });
    if (!sameIds) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i])
            continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

int DirectoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DirectoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case IdRole:
        return QVariant::fromValue(row.id);
    case DetailRole:
        return row.detail;
    case TrailingRole:
        return row.trailing.value_or(QString());
    default:
        return {};
    }
}

} // namespace quillmere
