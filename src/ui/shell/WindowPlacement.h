#pragma once

#include <QString>

class QWidget;

namespace quillmere {

// Where each window was last, kept in the preferences by the window's name, so that it reopens
// at that size and place, as Linux applications do. The first opening keeps the window's own
// size and place.
namespace WindowPlacement {

// Puts the window where it was last, fitted into the screen it opens on; false when it has
// never been closed before (nothing is changed then). A window sized to its content keeps that
// size and takes back only its place.
bool restore(QWidget* window, const QString& name);

// Remembers the window's present size and place.
void save(const QWidget* window, const QString& name);

} // namespace WindowPlacement
} // namespace quillmere
