#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <algorithm>

namespace quillmere {

// A list model of plain rows keyed by their `id`. A new list with the same ids in the same order
// updates in place and tells the view only which rows changed, so a refresh that changes a few
// texts repaints those rows and keeps the view's scroll position and current row; any other list
// resets the view. Subclasses say what each role of a row shows.
template <typename Row> class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows)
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

    const QList<Row>& rows() const { return rows_; }
    const Row& row(int index) const { return rows_.at(index); }
    // The position of the row with this id, or -1.
    int rowOf(const QUuid& id) const
    {
        const auto found = std::find_if(rows_.cbegin(), rows_.cend(),
                                        [&id](const Row& row) { return row.id == id; });
        return found == rows_.cend() ? -1 : int(found - rows_.cbegin());
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }

protected:
    // The row an index of this model stands for, or none.
    const Row* rowAt(const QModelIndex& index) const
    {
        return index.isValid() && index.row() < rows_.size() ? &rows_[index.row()] : nullptr;
    }

private:
    QList<Row> rows_;
};

} // namespace quillmere
