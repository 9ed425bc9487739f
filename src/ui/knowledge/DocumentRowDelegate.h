#pragma once

#include "ui/design/QMColor.h"

#include <QStyledItemDelegate>
#include <QUuid>

namespace quillmere {

// Paints one document row as a card: the name over its relative date at the left, the row's
// buttons at the right ("in FOLDER", View contents, Show in file manager for a folder's document;
// Rename, View contents, Download, Delete for a stored one). Rows are painted, not built from
// widgets, so thousands of documents cost what the visible rows cost; the buttons answer clicks
// and show their help texts as tooltips.
class DocumentRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Action { rename, viewContents, reveal, download, remove };

    explicit DocumentRowDelegate(QObject* parent = nullptr);

    // The buttons of a row, left to right.
    static QList<Action> actions(bool inFolder);
    static QString symbol(Action action);
    static QString help(Action action);
    static QMColor::Token tint(Action action);
    // Where a button lies within a row's rectangle; an empty rectangle when the row has no such
    // button.
    static QRect actionRect(const QRect& row, bool inFolder, Action action);
    static int cardHeight();
    static constexpr int rowGap = 8;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    // A row's button was pressed; `button` is its rectangle in the view's viewport.
    void actionTriggered(const QUuid& id, quillmere::DocumentRowDelegate::Action action,
                         const QRect& button);
};

} // namespace quillmere
