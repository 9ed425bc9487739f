#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// The knowledge-base documents as rows, in the order shown and keyed by id. A new list with the
// same ids in the same order updates only the rows whose texts changed.
class DocumentListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        WhenRole,   // the relative date
        FolderRole, // the display name of the document's folder; none for a stored document
    };

    struct Row
    {
        QUuid id;
        QString name;
        QString when;
        std::optional<QString> folderName;
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit DocumentListModel(QObject* parent = nullptr);

    void setRows(QList<Row> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Row& row(int index) const { return rows_.at(index); }
    int rowOf(const QUuid& id) const;

private:
    QList<Row> rows_;
};

} // namespace quillmere
