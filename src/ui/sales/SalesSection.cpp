#include "ui/sales/SalesSection.h"

#include "app/AppModel.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/sales/SalesFieldRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

SalesSection::SalesSection(AppModel& model, const QString& name, const QString& header,
                           QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(QMSpacing::s8);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* label = new QMLabel(header, QMColor::Token::textMuted, this);
    label->setObjectName(name + QStringLiteral(".header"));
    headerRow->addWidget(label, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    column_->addLayout(headerRow);

    const auto later = [this] { scheduleRefresh(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_, &AppModel::salesPackEnabledChanged, this, later);
}

void SalesSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        scheduleRefresh();
}

QMCard* SalesSection::addFieldCard(std::initializer_list<const char*> labels, int labelWidth,
                                   bool selectable)
{
    auto* card = new QMCard(QMSpacing::s12, QMRadius::card - 1, this);
    card->setObjectName(objectName() + QStringLiteral(".card"));
    card->contentLayout()->setSpacing(6);
    for (const char* name : labels) {
        auto* row = new SalesFieldRow(QString::fromUtf8(name), labelWidth, selectable, card);
        row->setObjectName(objectName() + QStringLiteral(".row/") + QString::fromUtf8(name));
        card->contentLayout()->addWidget(row);
        fields_.append(row);
    }
    column_->addWidget(card);
    return card;
}

void SalesSection::showFields(const QList<SalesLogic::Row>& rows)
{
    for (SalesFieldRow* field : std::as_const(fields_)) {
        const auto it = std::find_if(rows.begin(), rows.end(), [field](const SalesLogic::Row& r) {
            return r.label == field->label();
        });
        field->setVisible(it != rows.end());
        if (it != rows.end())
            field->setValue(it->value);
    }
}

bool SalesSection::showSection(bool visible)
{
    // Not placed yet: it shows with the screen it goes into, never as a window of its own.
    if (!visible || !isWindow())
        setVisible(visible);
    return visible;
}

QMText* SalesSection::caption(const QString& words, QWidget* parent)
{
    auto* text = new QMText(words, parent);
    text->setFont(QMFont::font(QMFont::Token::caption));
    text->setColorToken(QMColor::Token::textMuted);
    text->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    return text;
}

} // namespace quillmere
