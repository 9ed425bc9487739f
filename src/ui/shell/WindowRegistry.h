#pragma once

#include "ui/shell/ScreenFactory.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quillmere {

class AppModel;

// The auxiliary windows, each open at most once and found by its identifier. A window shows a
// fresh screen each time it opens and is deleted when closed.
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    explicit WindowRegistry(AppModel& model, QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Shows, raises and activates the window, creating it when it is not open. Null for an
    // unknown identifier.
    QWidget* open(const QString& identifier);
    // The open window, or null.
    QWidget* window(const QString& identifier) const;
    void closeAll();
    // An action that opens windows of this registry.
    OpenWindow opener();

    // The window the auxiliary windows belong to: they stay above it and open centred over it.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    QWidget* create(const QString& identifier);
    // Makes a new window transient for the main window and centres it there.
    void placeOverMainWindow(QWidget* window) const;

    AppModel& model_;
    QHash<QString, QPointer<QWidget>> windows_;
    QPointer<QWidget> mainWindow_;
};

} // namespace quillmere
