#include "ui/meetings/SummarySection.h"

#include "app/AppModel.h"
#include "ui/design/QMDangerCard.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/meetings/MeetingSectionsLogic.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace L = MeetingSectionsLogic;

SummarySection::SummarySection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("summary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    column->addWidget(
        new QMLabel(QString::fromUtf8(L::summaryLabel), QMColor::Token::textMuted, this), 0,
        Qt::AlignLeft);

    // The model wrote it: shown as it is, never as markup.
    text_ = new QMText(QString(), this);
    text_->setObjectName(QStringLiteral("summary.text"));
    text_->setFont(QMFont::system(13));
    text_->setWordWrap(true);
    text_->setLineSpacing(3);
    column->addWidget(text_);

    noTranscript_ = new QMDegradedNotice(QString::fromUtf8(L::noTranscriptText), this);
    noTranscript_->setObjectName(QStringLiteral("summary.noTranscript"));
    column->addWidget(noTranscript_);
    summaryOnly_ = new QMDegradedNotice(QString::fromUtf8(L::summaryOnlyText), this);
    summaryOnly_->setObjectName(QStringLiteral("summary.summaryOnly"));
    column->addWidget(summaryOnly_);
    retry_ = new QMDangerCard(
        QString::fromUtf8(L::retryWhat), QString::fromUtf8(L::retryWhy),
        QString::fromUtf8(L::retryLabel), [this] { model_.retrySummary(sessionID_); }, std::nullopt,
        {}, this);
    retry_->setObjectName(QStringLiteral("summary.dangerCard"));
    column->addWidget(retry_);

    generating_ = new QWidget(this);
    generating_->setObjectName(QStringLiteral("summary.generating"));
    auto* row = new QHBoxLayout(generating_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QMSpinner(QMSpinner::Size::small, generating_), 0, Qt::AlignVCenter);
    auto* words = new QMText(QString::fromUtf8(L::generatingText), generating_);
    words->setFont(QMFont::font(QMFont::Token::caption));
    words->setColorToken(QMColor::Token::textMuted);
    row->addWidget(words, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(generating_);
}

void SummarySection::update(const CallSession& session)
{
    sessionID_ = session.id;
    const L::SummaryContent content = L::summaryContent(session);
    text_->setVisible(content == L::SummaryContent::text);
    noTranscript_->setVisible(content == L::SummaryContent::noTranscript);
    summaryOnly_->setVisible(content == L::SummaryContent::summaryOnly);
    retry_->setVisible(content == L::SummaryContent::retry);
    generating_->setVisible(content == L::SummaryContent::generating);
    if (content == L::SummaryContent::text)
        text_->setText(session.meetingSummary->summary);
}

} // namespace quillmere
