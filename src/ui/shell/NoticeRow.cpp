/*
 * Builds a notice item by item: the add methods append to one horizontal layout, so the order of
 * calls is the order on screen. Symbols, texts, buttons and nested rows take the foreground token
 * the row has at that moment. To show something else, a caller clears the row and fills it again,
 * with setColors() first if the colours change.
 */
#include "ui/shell/NoticeRow.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmere {

NoticeRow::NoticeRow(QMColor::Token foreground, QMColor::Token background, QWidget* parent)
    : NoticeRow(foreground, parent)
{
    background_ = background;
    setProperty("qmBackground", QString::fromLatin1(QMColor::name(background)));
    layout_->setContentsMargins(12, 7, 12, 7);
    layout_->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

NoticeRow::NoticeRow(QMColor::Token foreground, QWidget* parent)
    : QWidget(parent), foreground_(foreground), background_(foreground)
{
    paintsBackground_ = false;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(foreground)));
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
}

// Items already in the row keep the token they were given when added. Set the colours before
// filling the row, or clear and refill it afterwards.
void NoticeRow::setColors(QMColor::Token foreground, QMColor::Token background)
{
    foreground_ = foreground;
    background_ = background;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(foreground)));
    setProperty("qmBackground", QString::fromLatin1(QMColor::name(background)));
    update();
}

void NoticeRow::clear()
{
    // Taking an item shifts the others down, so index 0 is read until the empty layout returns
    // null.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the row at once; deleted later, as it may be the button being pressed.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // A layout item does not own its widget, so the two are deleted separately. A stretch has
        // no widget and needs only this.
        delete item;
    }
}

void NoticeRow::addSymbol(const QString& name, int size)
{
    auto* symbol = new QMSymbolView(name, size, foreground_, this);
    symbol->setProperty("qmSymbol", name);
    layout_->addWidget(symbol, 0, Qt::AlignVCenter);
}

QMText* NoticeRow::addText(const QString& text)
{
    auto* label = new QMText(text, this);
    label->setFont(QMFont::system(12));
    label->setColorToken(foreground_);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Factor 1 against 0 for symbols and buttons: the text gets the spare width.
    layout_->addWidget(label, 1, Qt::AlignVCenter);
    return label;
}

QAbstractButton* NoticeRow::addTextButton(const QString& key, const QString& text,
                                          std::function<void()> action, bool link)
{
    auto* button = new QMPlainButton(QString(), 0, text, 12, foreground_, this);
    button->setObjectName(key);
    button->setFont(QMFont::system(12, QFont::Medium));
    button->setUnderline(!link);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    layout_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

QAbstractButton* NoticeRow::addDismiss(const QString& key, const QString& toolTip,
                                       std::function<void()> action)
{
    auto* button = new QMPlainButton(QStringLiteral("xmark"), 10, QString(), 10, foreground_, this);
    button->setObjectName(key);
    button->setPadding(2);
    // The button shows only an icon, so assistive technology needs a name to read out.
    button->setAccessibleName(tr("Dismiss"));
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    layout_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void NoticeRow::addStretch()
{
    // With factor 0 the gap yields to texts and body rows, which have factor 1.
    layout_->addStretch(0);
}

// The caller adds the body's items to the returned row. This row owns it: clear() also deletes it
// and its contents, so do not use the pointer after that.
NoticeRow* NoticeRow::addBodyRow()
{
    auto* row = new NoticeRow(foreground_, this);
    layout_->addWidget(row, 1, Qt::AlignVCenter);
    return row;
}

void NoticeRow::paintEvent(QPaintEvent*)
{
    if (!paintsBackground_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QMTheme::color(this, background_));
}

} // namespace quillmere
