#pragma once

#include <QString>
#include <QUuid>

#include <functional>

class QWidget;

namespace quillmere {

class AppModel;

// Opens an auxiliary window by its identifier (see WindowIds).
using OpenWindow = std::function<void(const QString& identifier)>;

// The one place where the shell gets every screen it hosts and joins the screen folders: a
// screen only says what the user chose (a meeting, an account, a person; leaving its page) and
// this file pushes the page onto the navigation stack, or builds the part another folder owns
// (the tag sheet, the deal sheet, the ask box).
namespace ScreenFactory {

// Windows.
QWidget* livePanel(AppModel& model, const OpenWindow& openWindow);
QWidget* salesPackWindow(AppModel& model);
QWidget* audioTestWindow(AppModel& model);
QWidget* askWindow(AppModel& model);
// `onSaved` may be empty: the window then only saves.
QWidget* callLanguages(std::function<void()> onSaved);

// The main window's sections.
QWidget* meetingsList(AppModel& model, const OpenWindow& openWindow);
QWidget* actionItems(AppModel& model);
QWidget* knowledgeBase(AppModel& model);
QWidget* accounts(AppModel& model);

// Pages pushed onto the navigation stack.
QWidget* meetingScreen(AppModel& model, const QUuid& sessionID);
QWidget* accountDetail(AppModel& model, const QUuid& accountID);
QWidget* personDetail(AppModel& model, const QUuid& contactID);

// The ask box the first-question step of onboarding embeds.
QWidget* askInline(AppModel& model);

// The start-up gate's screens. `onAgreed` runs once the user agreed to the terms, `onFinish`
// when the flow ends; `onAgree` after the updated terms were accepted, `onOpenExisting` when the
// user keeps to existing content.
QWidget* onboarding(AppModel& model, std::function<void()> onAgreed,
                    std::function<void()> onFinish);
QWidget* updatedTerms(AppModel& model, std::function<void()> onAgree,
                      std::function<void()> onOpenExisting);

} // namespace ScreenFactory
} // namespace quillmere
