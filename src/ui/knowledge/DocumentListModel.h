#pragma once

#include "ui/design/KeyedListModel.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere {

// One knowledge-base document as the list shows it.
struct DocumentListRow
{
    QUuid id;
    QString name;
    QString when;
    std::optional<QString> folderName;
    friend bool operator==(const DocumentListRow&, const DocumentListRow&) = default;
};

// The knowledge-base documents as rows, in the order shown and keyed by id. A new list with the
// same ids in the same order updates only the rows whose texts changed.
class DocumentListModel : public KeyedListModel<DocumentListRow>
{
    Q_OBJECT
public:
    using Row = DocumentListRow;
    enum Role {
        IdRole = Qt::UserRole + 1,
        WhenRole,   // the relative date
        FolderRole, // the display name of the document's folder; none for a stored document
    };

    explicit DocumentListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace quillmere
