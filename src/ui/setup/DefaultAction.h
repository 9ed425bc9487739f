#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

namespace quillmere {

// Return and Enter anywhere on a page press its current default button, but only while that
// button is shown and enabled (a shortcut alone would fire regardless).
namespace DefaultAction {

void install(QWidget* page, std::function<QAbstractButton*()> currentButton);

// Return and Enter in `field` (a text field that acts on them itself, such as a box that sends a
// question) reach the field instead of pressing the page's default button.
void keepReturnIn(QWidget* field);

} // namespace DefaultAction
} // namespace quillmere
