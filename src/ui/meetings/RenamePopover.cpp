#include "ui/meetings/RenamePopover.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/TranscriptLogic.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

namespace T = TranscriptLogic;

RenamePopover::RenamePopover(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("review.renamePopover"));
    setAttribute(Qt::WA_TranslucentBackground);
    QMTheme::instance().attachWindow(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMSpacing::s16, QMSpacing::s16, QMSpacing::s16, QMSpacing::s16);
    column->setSpacing(QMSpacing::s8);
    title_ = new QMText(QString(), this);
    title_->setObjectName(QStringLiteral("rename.title"));
    title_->setFont(QMFont::system(12.5, QFont::Medium));
    column->addWidget(title_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("rename.field"));
    field_->setPlaceholderText(QString::fromUtf8(T::namePlaceholder));
    field_->setFixedWidth(200);
    column->addWidget(field_);
    button_ = new QMButton(QMButtonKind::primary, QString::fromUtf8(T::renameText), this);
    button_->setObjectName(QStringLiteral("rename.button"));
    button_->setFullWidth(true);
    button_->setEnabled(false);
    column->addWidget(button_);

    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { button_->setEnabled(T::renameEnabled(text)); });
    connect(field_, &QLineEdit::returnPressed, this,
            [this] { Q_EMIT renameRequested(field_->text()); });
    connect(button_, &QMButton::clicked, this, [this] { Q_EMIT renameRequested(field_->text()); });
}

void RenamePopover::setSpeaker(const std::optional<QString>& speaker)
{
    title_->setText(T::popoverTitle(speaker));
}

void RenamePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

void RenamePopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), QMRadius::card,
                         QMRadius::card);
    p.fillPath(shape, QMTheme::color(this, QMColor::Token::surface));
    p.setPen(QMTheme::color(this, QMColor::Token::border));
    p.drawPath(shape);
}

} // namespace quillmere
