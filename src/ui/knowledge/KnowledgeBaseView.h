#pragma once

#include "knowledge/documents/ConnectedFolder.h"
#include "knowledge/documents/KBDocument.h"
#include "ui/design/CoalescedRefresh.h"
#include "ui/knowledge/DocumentRowDelegate.h"

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class QDialog;
class QFrame;
class QLineEdit;

namespace quillmere {

class AddDocumentCard;
class AppModel;
class ConnectedFoldersCard;
class DocumentsList;
class QMConfirmDialog;
class QMDegradedNotice;

// The knowledge base screen: add documents (dropped, picked or pasted), connect folders, and the
// documents with their actions. The screen holds only which presentation is open; everything
// else is the model's, read afresh on every refresh.
class KnowledgeBaseView : public QScrollArea
{
    Q_OBJECT
public:
    explicit KnowledgeBaseView(AppModel& model, QWidget* parent = nullptr);
    ~KnowledgeBaseView() override;

    // The presentations that are open, for the hosts and tests.
    const std::optional<KBDocument>& viewingDocument() const { return viewingDocument_; }
    const std::optional<KBDocument>& renamingDocument() const { return renamingDocument_; }
    const std::optional<KBDocument>& deletingDocument() const { return deletingDocument_; }
    const std::optional<ConnectedFolder>& disconnectingFolder() const
    {
        return disconnectingFolder_;
    }
    bool isImporterPresented() const { return isFilePickerPresented_ || isFolderPickerPresented_; }

    // The contents sheet of a document, not yet shown.
    static QDialog* makeContentsSheet(const KBDocument& document, QWidget* parent);

private:
    void refresh();
    void openImporter(bool folder);
    QCoro::Task<void> presentImporter();
    void ingestDropped(const QList<QUrl>& urls);
    void act(const QUuid& id, DocumentRowDelegate::Action action, const QRect& button);
    void askToDelete(const KBDocument& document);
    void askToDisconnect(const QUuid& folderID);
    void showContents(const KBDocument& document);
    void showRename(const KBDocument& document, const QRect& button);
    void confirmRename(const QUuid& id);
    std::optional<KBDocument> document(const QUuid& id) const;

    AppModel& model_;
    AddDocumentCard* addCard_;
    ConnectedFoldersCard* foldersCard_;
    QWidget* errorBanner_;
    QMDegradedNotice* errorNotice_;
    DocumentsList* documents_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};

    bool isFilePickerPresented_ = false;
    bool isFolderPickerPresented_ = false;
    bool pickingFolder_ = false;
    std::optional<KBDocument> viewingDocument_;
    std::optional<KBDocument> renamingDocument_;
    QString renameText_;
    std::optional<KBDocument> deletingDocument_;
    std::optional<ConnectedFolder> disconnectingFolder_;
    QPointer<QDialog> contentsSheet_;
    QPointer<QFrame> renamePopover_;
    QPointer<QMConfirmDialog> alert_;
};

} // namespace quillmere
