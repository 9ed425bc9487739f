#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

namespace quillmere {

// Return and Enter anywhere on a page press its current default button, but only while that
// button is shown and enabled (a shortcut alone would fire regardless).
namespace DefaultAction {

void install(QWidget* page, std::function<QAbstractButton*()> currentButton);

} // namespace DefaultAction
} // namespace quillmere
