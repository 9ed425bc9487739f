#pragma once

#include "ui/shell/ScreenFactory.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quillmere {

class AppModel;

// The auxiliary windows, each open at most once and found by its identifier. A window shows a
// fresh screen each time it opens and is deleted when closed; it reopens at the size and place
// it had then, also after a restart.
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

    // The window the auxiliary windows belong to: they stay above it, and open centred over it
    // until they have a place of their own.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    QWidget* create(const QString& identifier);
    // Makes a new window transient for the main window, so that it stays above it.
    void attachToMainWindow(QWidget* window) const;
    // Opens a window centred over the main window, the first time it opens.
    void centreOverMainWindow(QWidget* window) const;
    void rememberPlace(QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppModel& model_;
    QHash<QString, QPointer<QWidget>> windows_;
    QPointer<QWidget> mainWindow_;
};

} // namespace quillmere
