#include "ui/accounts/PastCallCard.h"

#include "ui/accounts/MaxLinesLabel.h"
#include "ui/accounts/RecordPagesLogic.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quillmere {

PastCallCard::PastCallCard(QWidget* parent) : QMCard(QMSpacing::s12, QMRadius::card - 1, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(5);

    auto* row = new QHBoxLayout;
    row->setSpacing(QMSpacing::s8);
    title_ = new QMText(QString(), this);
    title_->setObjectName(QStringLiteral("pastCall.title"));
    title_->setFont(QMFont::system(13, QFont::Medium));
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    date_ = new QMText(QString(), this);
    date_->setObjectName(QStringLiteral("pastCall.date"));
    date_->setFont(QMFont::font(QMFont::Token::mono));
    date_->setColorToken(QMColor::Token::textMuted);
    row->addWidget(date_, 0, Qt::AlignTop);
    column->addLayout(row);

    summary_ = new MaxLinesLabel(3, QMColor::Token::textSecondary, this);
    summary_->setObjectName(QStringLiteral("pastCall.summary"));
    summary_->setFont(QMFont::system(12.5));
    column->addWidget(summary_);
    noSummary_ = new QMText(QString::fromUtf8(RecordPagesLogic::noSummaryText), this);
    noSummary_->setObjectName(QStringLiteral("pastCall.noSummary"));
    noSummary_->setFont(QMFont::system(12));
    noSummary_->setColorToken(QMColor::Token::textMuted);
    noSummary_->setWordWrap(true);
    column->addWidget(noSummary_);
}

void PastCallCard::setSession(const CallSession& session)
{
    sessionID_ = session.id;
    setObjectName(QStringLiteral("pastCall/") + session.id.toString(QUuid::WithoutBraces));
    const RecordPagesLogic::PastCallTexts texts = RecordPagesLogic::pastCallCardTexts(session);
    title_->setText(texts.title);
    date_->setText(texts.date);
    summary_->setText(texts.summary.value_or(QString()));
    summary_->setVisible(texts.summary.has_value());
    noSummary_->setVisible(!texts.summary.has_value());
    setAccessibleName(texts.title);
}

void PastCallCard::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PastCallCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        Q_EMIT activated(sessionID_);
}

void PastCallCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT activated(sessionID_);
        return;
    }
    QMCard::keyPressEvent(event);
}

} // namespace quillmere
