#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// The rows of the accounts or people list, keyed by record id. A new list with the same ids in
// the same order updates the rows in place, so a keystroke that changes only counts repaints
// only what changed.
class DirectoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DetailRole,
        TrailingRole, // empty when absent
    };

    struct Row
    {
        QUuid id;
        QString title;
        QString detail;
        std::optional<QString> trailing;
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit DirectoryListModel(QObject* parent = nullptr);

    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return rows_; }
    const Row& row(int index) const { return rows_.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Row> rows_;
};

} // namespace quillmere
