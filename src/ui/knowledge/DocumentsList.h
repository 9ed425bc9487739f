#pragma once

#include "knowledge/documents/ConnectedFolder.h"
#include "knowledge/documents/KBDocument.h"
#include "ui/knowledge/DocumentListModel.h"
#include "ui/knowledge/DocumentRowDelegate.h"

#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <functional>

class QListView;
class QProgressBar;
class QTimer;

namespace quillmere {

class AppModel;
class QMButton;
class QMText;

// The last section of the knowledge base: the import run's progress with its pause switch, the
// first names being processed, and one row per document, newest first.
class DocumentsList : public QWidget
{
    Q_OBJECT
public:
    // `now` gives the moment the relative dates count from.
    DocumentsList(AppModel& model, std::function<QDateTime()> now, QWidget* parent = nullptr);

    void refresh();
    // The rows for these documents: newest first, each with its relative date and folder.
    static QList<DocumentListModel::Row> rowsFor(const QList<KBDocument>& documents,
                                                 const QList<ConnectedFolder>& folders,
                                                 const QDateTime& now);
    QListView* view() const { return view_; }
    // How often the relative dates are worked out again while the list is on screen.
    static constexpr std::chrono::milliseconds dateRefreshInterval{std::chrono::minutes(1)};
    void setDateRefreshInterval(std::chrono::milliseconds interval);
    // A document row's rectangle in the view's viewport; empty when it is not listed.
    QRect rowRect(const QUuid& id) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

Q_SIGNALS:
    // A row's button; `button` in global coordinates.
    void actionTriggered(const QUuid& id, quillmere::DocumentRowDelegate::Action action,
                         const QRect& button);

private:
    AppModel& model_;
    std::function<QDateTime()> now_;
    QWidget* progressCard_;
    QMText* progressText_;
    QMButton* pauseResume_;
    QProgressBar* progressBar_;
    QMText* progressNote_;
    QList<QWidget*> processingRows_;
    QMText* overflow_;
    DocumentListModel* rows_;
    QListView* view_;
    QTimer* dateRefresh_;
};

} // namespace quillmere
