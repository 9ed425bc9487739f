#include "ui/meetings/FactRow.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/meetings/MeetingSectionsLogic.h"
#include "ui/meetings/TagChip.h"

#include <QHBoxLayout>

namespace quillmere {

namespace L = MeetingSectionsLogic;

FactRow::FactRow(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMSpacing::s12, 9, QMSpacing::s12, 9);
    row->setSpacing(9);
    text_ = new QMText(QString(), this);
    text_->setObjectName(QStringLiteral("fact.text"));
    text_->setFont(QMFont::system(13));
    text_->setWordWrap(true);
    row->addWidget(text_, 1, Qt::AlignTop);

    confirmed_ = new QMPlainButton(QStringLiteral("checkmark.circle.fill"), 11,
                                   QString::fromUtf8(L::confirmedText), 10.5,
                                   QMColor::Token::textMuted, this);
    confirmed_->setObjectName(QStringLiteral("fact.confirmed"));
    confirmed_->setInteractive(false);
    row->addWidget(confirmed_, 0, Qt::AlignTop);

    review_ = new QWidget(this);
    auto* controls = new QHBoxLayout(review_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    auto* pill =
        new TagChip(QString::fromUtf8(L::needsReviewText), QMFont::system(10, QFont::Medium),
                    QMColor::Token::warning, QMColor::Token::warningWash, review_);
    pill->setObjectName(QStringLiteral("fact.needsReview"));
    auto* confirm = new QMPlainButton(QString(), 0, QString::fromUtf8(L::confirmText), 10.5,
                                      QMColor::Token::accent, review_);
    confirm->setObjectName(QStringLiteral("fact.confirm"));
    confirm->setFont(QMFont::system(10.5, QFont::Medium));
    connect(confirm, &QMPlainButton::clicked, this, &FactRow::confirmRequested);
    auto* discard = new QMPlainButton(QString(), 0, QString::fromUtf8(L::discardText), 10.5,
                                      QMColor::Token::textMuted, review_);
    discard->setObjectName(QStringLiteral("fact.discard"));
    connect(discard, &QMPlainButton::clicked, this, &FactRow::discardRequested);
    controls->addWidget(pill, 0, Qt::AlignVCenter);
    controls->addWidget(confirm, 0, Qt::AlignVCenter);
    controls->addWidget(discard, 0, Qt::AlignVCenter);
    row->addWidget(review_, 0, Qt::AlignTop);
}

void FactRow::setFact(const ExtractedFact& fact)
{
    fact_ = fact;
    setObjectName(QStringLiteral("fact/") + fact.id.toString(QUuid::WithoutBraces));
    text_->setText(fact.text);
    // Until the model has added the fact, the row keeps asking.
    confirmed_->setVisible(fact.confirmed);
    review_->setVisible(!fact.confirmed);
}

} // namespace quillmere
