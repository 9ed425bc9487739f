/*
 * Sets a small icon beside wrapping text on a rounded wash it paints itself. The text lives in the
 * child label, which text() reads back, while setText() updates the label and the accessible name
 * together. Colours for the wash are looked up at each paint, so a theme change only needs a
 * repaint.
 */
#include "ui/design/QMDegradedNotice.h"

#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillmere {

QMDegradedNotice::QMDegradedNotice(const QString& text, QWidget* parent)
    : QWidget(parent), text_(new QMText(text))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    const QFont font = QMFont::system(12.5);
    // The icon sits on the first line of text, however many lines follow.
    const int iconTop = qMax(0, int((QFontMetrics(font).height() - 11) / 2));
    auto* icon = new QMSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11,
                                  QMColor::Token::warning);
    icon->setContentsMargins(0, 0, 0, 0);
    auto* iconBox = new QVBoxLayout;
    // The top margin centres the icon in the first line: a font height of 17 gives (17 - 11) / 2 =
    // 3, and a line lower than the icon gives 0. The stretch below takes whatever height further
    // lines add.
    iconBox->setContentsMargins(0, iconTop, 0, 0);
    iconBox->addWidget(icon);
    iconBox->addStretch();
    row->addLayout(iconBox);
    text_->setFont(font);
    text_->setColorToken(QMColor::Token::warning);
    text_->setWordWrap(true);
    row->addWidget(text_, 1, Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QMAccessibility::makeElement(this, QAccessible::StaticText, text, true);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

QString QMDegradedNotice::text() const
{
    return text_->text();
}

void QMDegradedNotice::setText(const QString& text)
{
    text_->setText(text);
    // The accessible name does not follow the child label by itself; without this, assistive
    // technology would keep reading the earlier text.
    setAccessibleName(text);
}

void QMDegradedNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), QMRadius::card - 1, QMRadius::card - 1);
    p.fillPath(shape, QMTheme::color(this, QMColor::Token::warningWash));
}

} // namespace quillmere
