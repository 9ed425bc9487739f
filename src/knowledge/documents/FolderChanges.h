#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace quillmere {

// What a scan of a connected folder found, compared with what was imported before.
struct FolderChanges
{
    struct Item
    {
        QString relativePath;
        QUrl url;
        QUuid documentID;
        friend bool operator==(const Item&, const Item&) = default;
    };

    QList<Item> added;
    QList<Item> modified;
    QList<Item> unchanged;
    QList<QUuid> removed;
    int pendingDownloads = 0;
};

} // namespace quillmere
