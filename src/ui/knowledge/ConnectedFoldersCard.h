#pragma once

#include "knowledge/documents/ConnectedFolder.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace quillmere {

class AppModel;
class QMText;

// The second section of the knowledge base: what connecting a folder does, one row per connected
// folder in the order of connecting, the note on files still in the cloud, and "Connect a
// folder…". The card only shows; the screen acts on its requests.
class ConnectedFoldersCard : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectedFoldersCard(AppModel& model, QWidget* parent = nullptr);

    void refresh();
    // The row of a folder, by its id.
    QWidget* row(const QUuid& id) const { return rows_.value(id); }

Q_SIGNALS:
    void connectRequested();
    void revealRequested(const QString& path);
    void disconnectRequested(const QUuid& id);

private:
    QWidget* makeRow(const ConnectedFolder& folder);

    AppModel& model_;
    QVBoxLayout* rowsLayout_;
    QMText* iCloudNote_;
    QHash<QUuid, QWidget*> rows_;
};

} // namespace quillmere
