#include "ui/accounts/DirectoryListModel.h"

namespace quillmere {

DirectoryListModel::DirectoryListModel(QObject* parent) : KeyedListModel(parent) {}

QVariant DirectoryListModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row->title;
    case IdRole:
        return QVariant::fromValue(row->id);
    case DetailRole:
        return row->detail;
    case TrailingRole:
        return row->trailing.value_or(QString());
    default:
        return {};
    }
}

} // namespace quillmere
