#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// The rows of the accounts or people list: every row of the directory, built once per change of
// the directory, and the ones the search lets through, as positions into them. A search only
// swaps the positions; new rows with the same ids shown in the same order update in place, so a
// change of counts repaints only what changed.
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

    // All rows, and which of them are shown, in order.
    void setRows(QList<Row> all, QList<qsizetype> shown);
    // Another choice among the same rows.
    void setShown(QList<qsizetype> shown);

    // The shown rows.
    QList<Row> rows() const;
    const Row& row(int index) const { return all_.at(shown_.at(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Row> all_;
    QList<qsizetype> shown_;
};

} // namespace quillmere
