#include "ui/meetings/FactsSection.h"

#include "app/AppModel.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/meetings/Divider.h"
#include "ui/meetings/FactRow.h"
#include "ui/meetings/MeetingSectionsLogic.h"

#include <QSet>
#include <QVBoxLayout>

namespace quillmere {

namespace L = MeetingSectionsLogic;

FactsSection::FactsSection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("facts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    column->addWidget(
        new QMLabel(QString::fromUtf8(L::factsLabel), QMColor::Token::textMuted, this), 0,
        Qt::AlignLeft);
    auto* card = new QMCard(0, QMRadius::card - 1, this);
    card->setObjectName(QStringLiteral("facts.card"));
    rowsLayout_ = card->contentLayout();
    rowsLayout_->setSpacing(0);
    column->addWidget(card);
}

void FactsSection::update(const CallSession& session)
{
    sessionID_ = session.id;
    const QList<ExtractedFact> facts =
        session.meetingSummary ? session.meetingSummary->extractedFacts : QList<ExtractedFact>{};
    QSet<QUuid> kept;
    for (const ExtractedFact& fact : facts)
        kept.insert(fact.id);
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        rowsLayout_->removeWidget(it.value());
        delete it.value();
        it = rows_.erase(it);
    }
    QWidget* card = rowsLayout_->parentWidget();
    int position = 0;
    qsizetype dividersUsed = 0;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        FactRow* row = rows_.value(facts[i].id);
        if (!row) {
            row = new FactRow(card);
            const QUuid factID = facts[i].id;
            connect(row, &FactRow::confirmRequested, this,
                    [this, factID] { model_.confirmExtractedFact(sessionID_, factID); });
            connect(row, &FactRow::discardRequested, this,
                    [this, factID] { model_.discardExtractedFact(sessionID_, factID); });
            rows_.insert(facts[i].id, row);
        }
        row->setFact(facts[i]);
        if (rowsLayout_->indexOf(row) != position) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(position, row);
        }
        ++position;
        if (L::dividerAfter(i, facts.size())) {
            if (dividersUsed == dividers_.size())
                dividers_.append(new Divider(card));
            QWidget* divider = dividers_[dividersUsed++];
            if (rowsLayout_->indexOf(divider) != position) {
                rowsLayout_->removeWidget(divider);
                rowsLayout_->insertWidget(position, divider);
            }
            ++position;
        }
    }
    while (dividers_.size() > dividersUsed) {
        QWidget* divider = dividers_.takeLast();
        rowsLayout_->removeWidget(divider);
        delete divider;
    }
}

} // namespace quillmere
