#include "ui/meetings/UpcomingMeetingCard.h"

#include "platform/DateStyles.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/meetings/UpcomingSectionLogic.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quillmere {

UpcomingMeetingCard::UpcomingMeetingCard(QWidget* parent)
    : QMCard(QMSpacing::s12, QMRadius::card, parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(QMSpacing::s8);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    name_ = new QMPlainButton(QString(), 10.5, QString(), 13.5, QMColor::Token::text, this);
    name_->setObjectName(QStringLiteral("card.name"));
    name_->setFont(QMFont::system(13.5, QFont::Medium));
    name_->setInteractive(false);
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    time_ = new QMText(QString(), this);
    time_->setObjectName(QStringLiteral("card.time"));
    time_->setFont(QMFont::font(QMFont::Token::mono));
    time_->setColorToken(QMColor::Token::textMuted);
    column->addWidget(name_, 0, Qt::AlignLeft);
    column->addWidget(time_, 0, Qt::AlignLeft);

    pastCalls_ = new QMText(QString(), this);
    pastCalls_->setObjectName(QStringLiteral("card.pastCalls"));
    pastCalls_->setFont(QMFont::system(11.5));
    pastCalls_->setColorToken(QMColor::Token::textMuted);

    row->addLayout(column);
    row->addStretch(1);
    row->addWidget(pastCalls_, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
}

void UpcomingMeetingCard::setMeeting(const UpcomingMeeting& meeting, qsizetype pastCalls)
{
    name_->setSymbol(UpcomingSectionLogic::cardSymbol(meeting));
    name_->setWords(UpcomingSectionLogic::cardName(meeting));
    time_->setText(DateStyles::format(meeting.startDate, DateStyles::Style::none,
                                      DateStyles::Style::shortForm));
    const QString count = UpcomingSectionLogic::pastCallsText(pastCalls);
    pastCalls_->setText(count);
    pastCalls_->setVisible(!count.isEmpty());

    accountID_ = meeting.account ? std::optional(meeting.account->id) : std::nullopt;
    setCursor(accountID_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(accountID_ ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleName(UpcomingSectionLogic::cardName(meeting));
}

void UpcomingMeetingCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (accountID_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        Q_EMIT accountActivated(*accountID_);
    QMCard::mouseReleaseEvent(event);
}

void UpcomingMeetingCard::keyPressEvent(QKeyEvent* event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space;
    if (accountID_ && activates) {
        Q_EMIT accountActivated(*accountID_);
        return;
    }
    QMCard::keyPressEvent(event);
}

} // namespace quillmere
