#include "ui/meetings/UpcomingSection.h"

#include "app/AppModel.h"
#include "app/CalendarReminders.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/meetings/UpcomingMeetingCard.h"
#include "ui/meetings/UpcomingSectionLogic.h"

#include <QSet>
#include <QVBoxLayout>

namespace quillmere {

using UpcomingSectionLogic::Form;

UpcomingSection::UpcomingSection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The error stands apart from the control as its own part of the screen's column.
    layout->setSpacing(QMSpacing::s16);

    connect_ = new QMPlainButton(QStringLiteral("calendar"), 11,
                                 QString::fromUtf8(UpcomingSectionLogic::connectText), 12.5,
                                 QMColor::Token::textMuted, this);
    connect_->setObjectName(QStringLiteral("upcoming.connect"));
    connect_->setSpacing(6);
    // Every press asks again, also while an earlier request still waits.
    QObject::connect(connect_, &QMPlainButton::clicked, this,
                     [this] { model_.calendarReminders().connectCalendar(); });

    error_ = new QMText(QString(), this);
    error_->setObjectName(QStringLiteral("upcoming.error"));
    error_->setFont(QMFont::system(11.5));
    error_->setColorToken(QMColor::Token::live);
    error_->setWordWrap(true);

    cardsPart_ = new QWidget(this);
    auto* cardsColumn = new QVBoxLayout(cardsPart_);
    cardsColumn->setContentsMargins(0, 0, 0, 0);
    cardsColumn->setSpacing(QMSpacing::s8);
    heading_ = new QMLabel(QString::fromUtf8(UpcomingSectionLogic::headingText),
                           QMColor::Token::textMuted, cardsPart_);
    heading_->setObjectName(QStringLiteral("upcoming.heading"));
    cardsColumn->addWidget(heading_, 0, Qt::AlignLeft);
    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(QMSpacing::s8);
    cardsColumn->addLayout(cardsLayout_);

    layout->addWidget(connect_, 0, Qt::AlignLeft);
    layout->addWidget(error_);
    layout->addWidget(cardsPart_);
    refresh();
}

void UpcomingSection::refresh()
{
    const QList<UpcomingMeeting>& meetings = model_.calendarReminders().upcomingMeetings();
    const Form form = UpcomingSectionLogic::formFor(
        model_.calendarReminders().calendarAccessGranted(), !meetings.isEmpty());
    connect_->setVisible(form == Form::connect);
    const std::optional<QString>& error = model_.calendarReminders().calendarError();
    // Only the asking form shows an error; once access is granted a stale one stays hidden.
    error_->setText(error.value_or(QString()));
    error_->setVisible(form == Form::connect && error.has_value());
    cardsPart_->setVisible(form == Form::cards);
    setVisible(form != Form::absent);
    if (form != Form::cards)
        return;

    QSet<QString> shown;
    for (const UpcomingMeeting& meeting : meetings) {
        if (shown.contains(meeting.id))
            continue;
        shown.insert(meeting.id);
        UpcomingMeetingCard* card = cards_.value(meeting.id);
        if (!card) {
            card = new UpcomingMeetingCard(cardsPart_);
            card->setObjectName(QStringLiteral("upcomingCard/") + meeting.id);
            connect(card, &UpcomingMeetingCard::accountActivated, this,
                    &UpcomingSection::accountActivated);
            cards_.insert(meeting.id, card);
        }
        const auto account = meeting.account ? std::optional(meeting.account->id) : std::nullopt;
        const auto contact = meeting.contact ? std::optional(meeting.contact->id) : std::nullopt;
        card->setMeeting(meeting, model_.priorSessions(account, contact, std::nullopt).size());
        // Keep the calendar's order: move the card to its place only when it is elsewhere.
        if (cardsLayout_->indexOf(card) != shown.size() - 1) {
            cardsLayout_->removeWidget(card);
            cardsLayout_->insertWidget(int(shown.size() - 1), card);
        }
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!shown.contains(it.key())) {
            it.value()->deleteLater();
            cardsLayout_->removeWidget(it.value());
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace quillmere
