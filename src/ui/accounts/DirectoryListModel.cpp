#include "ui/accounts/DirectoryListModel.h"

namespace quillmere {

DirectoryListModel::DirectoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void DirectoryListModel::setRows(QList<Row> all, QList<qsizetype> shown)
{
    const bool sameIds =
        shown.size() == shown_.size() &&
        std::equal(shown.cbegin(), shown.cend(), shown_.cbegin(),
                   [&](qsizetype a, qsizetype b) { return all[a].id == all_[b].id; });
    if (!sameIds) {
        beginResetModel();
        all_ = std::move(all);
        shown_ = std::move(shown);
        endResetModel();
        return;
    }
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (all[shown[i]] != all_[shown_[i]])
            changed.append(i);
    }
    all_ = std::move(all);
    shown_ = std::move(shown);
    for (const qsizetype i : std::as_const(changed)) {
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

void DirectoryListModel::setShown(QList<qsizetype> shown)
{
    // Typing on within a match that lets the same rows through changes nothing on screen.
    if (shown == shown_)
        return;
    beginResetModel();
    shown_ = std::move(shown);
    endResetModel();
}

QList<DirectoryListModel::Row> DirectoryListModel::rows() const
{
    QList<Row> rows;
    rows.reserve(shown_.size());
    for (const qsizetype i : shown_)
        rows.append(all_[i]);
    return rows;
}

int DirectoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant DirectoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_.size())
        return {};
    const Row& row = all_[shown_[index.row()]];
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
