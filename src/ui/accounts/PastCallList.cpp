#include "ui/accounts/PastCallList.h"

#include "ui/accounts/PastCallCard.h"
#include "ui/design/QMSpacing.h"

#include <QVBoxLayout>

namespace quillmere {

PastCallList::PastCallList(QWidget* parent) : QWidget(parent)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(QMSpacing::s8);
}

void PastCallList::setSessions(const QList<CallSession>& calls)
{
    QHash<QUuid, PastCallCard*> kept;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        PastCallCard* card = cards_.take(calls[i].id);
        if (!card) {
            card = new PastCallCard(this);
            connect(card, &PastCallCard::activated, this, &PastCallList::meetingActivated);
        }
        card->setSession(calls[i]);
        if (layout_->indexOf(card) != i) {
            layout_->removeWidget(card);
            layout_->insertWidget(int(i), card);
        }
        card->show();
        kept.insert(calls[i].id, card);
    }
    // Hidden at once: a deferred delete leaves them on screen until the next turn.
    for (PastCallCard* gone : std::as_const(cards_)) {
        gone->hide();
        gone->deleteLater();
    }
    cards_ = kept;
}

void PastCallList::clear()
{
    qDeleteAll(cards_);
    cards_.clear();
}

} // namespace quillmere
