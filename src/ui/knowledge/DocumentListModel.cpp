#include "ui/knowledge/DocumentListModel.h"

namespace quillmere {

DocumentListModel::DocumentListModel(QObject* parent) : KeyedListModel(parent) {}

QVariant DocumentListModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row->name;
    case IdRole:
        return row->id;
    case WhenRole:
        return row->when;
    case FolderRole:
        return row->folderName ? QVariant(*row->folderName) : QVariant();
    default:
        return {};
    }
}

} // namespace quillmere
