#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace quillmere {

class AppModel;

// What the live panel takes from the application around it; each has a working default, and
// tests replace them.
struct LivePanelSeams
{
    // Opens an auxiliary window by its identifier ("audio-test"). Unset: nothing opens.
    std::function<void(const QString& identifier)> openWindow;
    // Builds the "Tag this call" sheet for a meeting, or for the next call when there is none.
    // Unset: nothing opens (the shell sets the accounts screens' sheet).
    std::function<QDialog*(QWidget* parent, std::optional<QUuid> sessionID)> makeTagSheet;
    // Builds the live question cards. Unset: the conversation view on the model.
    std::function<QWidget*(AppModel& model, QWidget* parent)> makeConversation;
};

} // namespace quillmere
