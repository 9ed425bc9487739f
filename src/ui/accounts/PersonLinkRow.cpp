#include "ui/accounts/PersonLinkRow.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quillmere {

PersonLinkRow::PersonLinkRow(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setForegroundRole(QPalette::Mid);
    outer->addWidget(divider_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(QMSpacing::s12);
    // The whole label area opens the page; the row's own mouse handler takes its clicks.
    link_ = new QWidget(this);
    link_->setObjectName(QStringLiteral("personRow.link"));
    link_->setCursor(Qt::PointingHandCursor);
    auto* label = new QVBoxLayout(link_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(2);
    name_ = new QMText(QString(), link_);
    name_->setObjectName(QStringLiteral("personRow.name"));
    name_->setFont(QMFont::system(13, QFont::Medium));
    label->addWidget(name_);
    email_ = new QMText(QString(), link_);
    email_->setObjectName(QStringLiteral("personRow.email"));
    email_->setFont(QMFont::font(QMFont::Token::caption));
    email_->setColorToken(QMColor::Token::textSecondary);
    label->addWidget(email_);
    row->addWidget(link_, 1);

    edit_ = new QMButton(QMButtonKind::link, QStringLiteral("Edit"), this);
    edit_->setObjectName(QStringLiteral("personRow.edit"));
    connect(edit_, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(contact_); });
    row->addWidget(edit_, 0, Qt::AlignVCenter);
    delete_ = new QMPlainButton(QStringLiteral("trash"), 11, QString(), 11,
                                QMColor::Token::textMuted, this);
    delete_->setObjectName(QStringLiteral("personRow.delete"));
    connect(delete_, &QMPlainButton::clicked, this, [this] { Q_EMIT deleteRequested(contact_); });
    row->addWidget(delete_, 0, Qt::AlignVCenter);
    outer->addLayout(row);
    setFocusPolicy(Qt::TabFocus);
}

void PersonLinkRow::setContact(const Contact& contact)
{
    contact_ = contact;
    setObjectName(QStringLiteral("personRow/") + contact.id.toString(QUuid::WithoutBraces));
    name_->setText(contact.name);
    email_->setText(contact.email.value_or(QString()));
    email_->setVisible(contact.email.has_value());
    const QString deleteText = QStringLiteral("Delete ") + contact.name;
    delete_->setToolTip(deleteText);
    delete_->setAccessibleName(deleteText);
    setAccessibleName(contact.name);
}

void PersonLinkRow::setDividerShown(bool shown)
{
    divider_->setVisible(shown);
}

void PersonLinkRow::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so the release that follows comes here too.
    event->setAccepted(event->button() == Qt::LeftButton &&
                       link_->geometry().contains(event->position().toPoint()));
}

void PersonLinkRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton &&
        link_->geometry().contains(event->position().toPoint())) {
        Q_EMIT opened(contact_.id);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PersonLinkRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT opened(contact_.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quillmere
