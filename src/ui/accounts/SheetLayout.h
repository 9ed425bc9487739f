#pragma once

class QVBoxLayout;
class QWidget;

namespace quillmere {

// The column of a sheet that is `width` wide and as tall as its content, also when parts of it
// show and hide.
QVBoxLayout* fixedWidthColumn(QWidget* sheet, int width);

} // namespace quillmere
