#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

namespace quillmere {

// A folder whose supported documents belong to the knowledge base where they lie.
struct ConnectedFolder
{
    // One file imported from the folder, as it was when last imported.
    struct FileEntry
    {
        QUuid documentID;
        double modified = 0; // seconds since 2001-01-01
        qint64 size = 0;
        friend bool operator==(const FileEntry&, const FileEntry&) = default;
    };

    QUuid id = QUuid::createUuid();
    QString path;
    double addedAt = 0; // seconds since 2001-01-01
    // Keyed by the path relative to the folder, components separated by "/".
    QMap<QString, FileEntry> files;

    friend bool operator==(const ConnectedFolder&, const ConnectedFolder&) = default;
};

QJsonObject toJson(const ConnectedFolder& folder);
// Throws JsonError when a key is missing or of the wrong type.
ConnectedFolder connectedFolderFromJson(const QJsonObject& object);

QJsonArray toJson(const QList<ConnectedFolder>& folders);
QList<ConnectedFolder> connectedFoldersFromJson(const QJsonArray& array);

} // namespace quillmere
