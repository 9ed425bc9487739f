#pragma once

#include <QString>

class QWidget;

namespace quillmere::test {

// Saves the widget's grab as <build>/screenshots/<name>.png for a look by eye; returns the path.
// `name` may start with a subfolder ("audit/...").
QString saveScreenshot(QWidget* widget, const QString& name);

} // namespace quillmere::test
