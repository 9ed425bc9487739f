#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

namespace quillmere {

// The dashed area that takes dropped files and folders. It is never disabled and takes every
// drop; what was dropped is handed on after the drop has ended, in order.
class DropZone : public QWidget
{
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);

    bool isDropTargeted() const { return targeted_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void dropped(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    bool targeted_ = false;
};

} // namespace quillmere
