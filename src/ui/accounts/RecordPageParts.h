#pragma once

#include <QIcon>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace quillmere {

class QMText;

// Pieces the accounts screen and the record pages are built from alike.
namespace RecordPageParts {

// Fills `screen` with a borderless vertical scroll area (named `scrollName`) whose content is
// padded by 24 on every side; returns the content's column.
QVBoxLayout* scrollingColumn(QWidget* screen, const QString& scrollName, int spacing);

// A toolbar symbol in the text colour of `widget`'s appearance.
QIcon toolbarIcon(const QString& symbol, const QWidget* widget);

// The name at the top of a record page, wrapping.
QMText* pageTitle(const QString& objectName, QWidget* parent);

// A muted, wrapping caption, such as the text in place of an empty list.
QMText* captionText(const QString& objectName, QWidget* parent);

// A record's name as a button or menu item shows it: an ampersand stays an ampersand.
QString withoutMnemonics(QString text);

} // namespace RecordPageParts
} // namespace quillmere
