/*
 * Shows the words in capitals while words_ keeps them as the caller wrote them, then applies the
 * label font, letter spacing and colour.
 */
#include "ui/design/QMLabel.h"

#include "ui/design/QMFont.h"

namespace quillmere {

QMLabel::QMLabel(const QString& words, QMColor::Token color, QWidget* parent)
    : QMText(words.toUpper(), parent), words_(words)
{
    QFont f = QMFont::font(QMFont::Token::label);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    setFont(f);
    setColorToken(color);
}

} // namespace quillmere
