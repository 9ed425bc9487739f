/*
 * Turns connected folders into JSON and back, singly or as a list. The list functions hand each
 * element to the single-folder ones, so the key names live only in those two and must match.
 * Reading is all or nothing: an exception from one bad entry ends the whole list.
 */
#include "knowledge/documents/ConnectedFolder.h"

#include "records/JsonConventions.h"

namespace quillmere {

QJsonObject toJson(const ConnectedFolder& folder)
{
    QJsonObject files;
    for (auto it = folder.files.begin(); it != folder.files.end(); ++it) {
        // Map keys are unique, so no insert here replaces an earlier file.
        files.insert(it.key(), QJsonObject{
                                   {"documentID", Json::fromUuid(it->documentID)},
                                   {"modified", it->modified},
                                   {"size", QJsonValue(it->size)},
                               });
    }
    return QJsonObject{
        {"id", Json::fromUuid(folder.id)},
        {"path", folder.path},
        {"addedAt", folder.addedAt},
        {"files", files},
    };
}

ConnectedFolder connectedFolderFromJson(const QJsonObject& object)
{
    ConnectedFolder folder;
    // Replaces the random id that a new ConnectedFolder gives itself.
    folder.id = Json::requireUuid(object, "id");
    folder.path = Json::requireString(object, "path");
    folder.addedAt = Json::requireNumber(object, "addedAt");
    const QJsonObject files = Json::requireObject(object, "files");
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject entry = Json::objectElement(it.value(), "files");
        // The values are positional and must follow the field order of FileEntry.
        // ConnectedFolderStore::scan compares modified and size exactly, so a value altered on the
        // way would make an unchanged file count as modified.
        folder.files.insert(it.key(), ConnectedFolder::FileEntry{
                                          Json::requireUuid(entry, "documentID"),
                                          Json::requireNumber(entry, "modified"),
                                          Json::requireInteger(entry, "size"),
                                      });
    }
    return folder;
}

QJsonArray toJson(const QList<ConnectedFolder>& folders)
{
    QJsonArray array;
    for (const auto& folder : folders)
        array.append(toJson(folder));
    return array;
}

QList<ConnectedFolder> connectedFoldersFromJson(const QJsonArray& array)
{
    QList<ConnectedFolder> folders;
    for (const QJsonValue& element : array)
        folders.append(connectedFolderFromJson(Json::objectElement(element, "connected folders")));
    return folders;
}

} // namespace quillmere
