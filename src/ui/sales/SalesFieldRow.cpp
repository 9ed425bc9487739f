#include "ui/sales/SalesFieldRow.h"

#include "ui/design/LiveStyle.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

SalesFieldRow::SalesFieldRow(const QString& label, int labelWidth, bool selectable, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s8);

    auto* labelBox = new QWidget(this);
    labelBox->setFixedWidth(labelWidth);
    labelBoxLayout_ = new QVBoxLayout(labelBox);
    labelBoxLayout_->setContentsMargins(0, 0, 0, 0);
    label_ = new QMText(label, labelBox);
    label_->setFont(QMFont::system(11.5, QFont::Medium));
    label_->setColorToken(QMColor::Token::textSecondary);
    label_->setWordWrap(true);
    labelBoxLayout_->addWidget(label_);
    layout->addWidget(labelBox, 0, Qt::AlignTop);

    // Stored, model-written text: shown as it is, never as markup.
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("salesField.value"));
    value_->setTextFormat(Qt::PlainText);
    value_->setWordWrap(true);
    value_->setFont(QMFont::system(12.5, QFont::Normal));
    value_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    value_->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    if (selectable)
        value_->setCursor(Qt::IBeamCursor);
    LiveStyle::setTextColor(value_, QMColor::Token::text);
    layout->addWidget(value_, 1, Qt::AlignTop);
    alignBaselines();
}

QString SalesFieldRow::label() const
{
    return label_->text();
}

QString SalesFieldRow::value() const
{
    return value_->text();
}

void SalesFieldRow::setValue(const QString& value)
{
    if (value_->text() != value)
        value_->setText(value);
}

void SalesFieldRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        alignBaselines();
}

// Both start at the top; the smaller label moves down until the first lines share a baseline.
void SalesFieldRow::alignBaselines()
{
    const int labelAscent = QFontMetrics(label_->font()).ascent();
    const int valueAscent = QFontMetrics(value_->font()).ascent();
    const int shift = std::max(0, valueAscent - labelAscent);
    labelBoxLayout_->setContentsMargins(0, shift, 0, 0);
}

} // namespace quillmere
