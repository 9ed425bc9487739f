#include "ui/sales/DealNotesSection.h"

#include "app/AppModel.h"
#include "app/AppServices.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/sales/SalesLogic.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace L = SalesLogic;

DealNotesSection::DealNotesSection(AppModel& model, const QUuid& sessionID, QWidget* parent)
    : SalesSection(model, QStringLiteral("dealNotes"), QString::fromUtf8(L::dealNotesHeader),
                   parent),
      sessionID_(sessionID), openUrl_(AppServices::production().openUrl)
{
    QVBoxLayout* layout = column();

    // The block: exactly one of these shows, or none.
    nothing_ = caption(QString::fromUtf8(L::nothingSalesSpecificText), this);
    nothing_->setObjectName(QStringLiteral("dealNotes.nothing"));
    layout->addWidget(nothing_);

    card_ = addFieldCard(
        {"Need", "Budget", "Timeline", "Decision makers", "Competitors", "Objections", "Next step"},
        110, true);

    writing_ = new QWidget(this);
    writing_->setObjectName(QStringLiteral("dealNotes.writing"));
    auto* writingLayout = new QHBoxLayout(writing_);
    writingLayout->setContentsMargins(0, 0, 0, 0);
    writingLayout->setSpacing(6);
    spinner_ = new QMSpinner(QMSpinner::Size::small, writing_);
    writingLayout->addWidget(spinner_, 0, Qt::AlignVCenter);
    auto* writingText = caption(QString::fromUtf8(L::writingDealNotes), writing_);
    writingText->setWordWrap(false);
    writingLayout->addWidget(writingText, 0, Qt::AlignVCenter);
    writingLayout->addStretch(1);
    layout->addWidget(writing_);

    add_ = new QMButton(QMButtonKind::outline, QString::fromUtf8(L::addDealNotes), this);
    add_->setObjectName(QStringLiteral("dealNotes.add"));
    add_->setTint(QMColor::Token::text);
    connect(add_, &QAbstractButton::clicked, this,
            [this] { model_.generateDealNotes(sessionID_); });
    layout->addWidget(add_, 0, Qt::AlignLeft);

    talkTarget_ = caption(QString(), this);
    talkTarget_->setObjectName(QStringLiteral("dealNotes.talkTarget"));
    layout->addWidget(talkTarget_);

    auto* followUp = new QHBoxLayout;
    followUp->setContentsMargins(0, 0, 0, 0);
    followUp->setSpacing(QMSpacing::s8);
    draftButton_ = new QMButton(QMButtonKind::outline, QString::fromUtf8(L::draftFollowUp), this);
    draftButton_->setObjectName(QStringLiteral("dealNotes.draftButton"));
    draftButton_->setTint(QMColor::Token::text);
    connect(draftButton_, &QAbstractButton::clicked, this, &DealNotesSection::draftFollowUp);
    followUp->addWidget(draftButton_, 0, Qt::AlignVCenter);
    auto* followUpCaption = caption(QString::fromUtf8(L::followUpCaption), this);
    followUpCaption->setObjectName(QStringLiteral("dealNotes.followUpCaption"));
    followUp->addWidget(followUpCaption, 1, Qt::AlignVCenter);
    layout->addLayout(followUp);

    connect(&model_, &AppModel::dealNotesInProgressChanged, this, [this] { scheduleRefresh(); });
    refresh();
}

void DealNotesSection::setOpenUrl(FollowUpDraftSheet::OpenUrl openUrl)
{
    openUrl_ = std::move(openUrl);
}

void DealNotesSection::refresh()
{
    std::optional<CallSession> found;
    for (const CallSession& session : model_.callSessions()) {
        if (session.id == sessionID_) {
            found = session;
            break;
        }
    }
    if (!showSection(found && L::dealNotesVisible(model_.salesPackEnabled(), *found)))
        return;
    const CallSession& session = *found;

    const L::DealNotesBlock block = L::dealNotesBlock(session, model_.dealNotesInProgress());
    nothing_->setVisible(block == L::DealNotesBlock::nothingSalesSpecific);
    card_->setVisible(block == L::DealNotesBlock::card);
    writing_->setVisible(block == L::DealNotesBlock::writing);
    add_->setVisible(block == L::DealNotesBlock::addButton);
    if (block == L::DealNotesBlock::card)
        showFields(L::dealNotesRows(*session.meetingSummary->dealNotes));

    const std::optional<L::TalkTargetLine> line =
        session.finalTalkFraction ? L::talkTargetLine(*session.finalTalkFraction) : std::nullopt;
    talkTarget_->setVisible(line.has_value());
    if (line) {
        talkTarget_->setText(line->text);
        talkTarget_->setColorToken(line->color);
        talkTarget_->setProperty("qmColor", QString::fromLatin1(QMColor::name(line->color)));
    }

    draftButton_->setText(QString::fromUtf8(drafting_ ? L::drafting : L::draftFollowUp));
    draftButton_->setEnabled(!drafting_);
}

void DealNotesSection::draftFollowUp()
{
    if (drafting_)
        return;
    drafting_ = true;
    refresh();
    awaitDraft();
}

QCoro::Task<void> DealNotesSection::awaitDraft()
{
    // The request is neither kept nor cancelled: when the screen is gone by the time the draft
    // comes, the draft goes nowhere.
    const QPointer<DealNotesSection> self(this);
    const QUuid id = sessionID_;
    std::optional<QString> result = co_await model_.draftFollowUp(id);
    if (!self)
        co_return;
    draft_ = std::move(result);
    drafting_ = false;
    refresh();
    showDraft();
}

void DealNotesSection::showDraft()
{
    // The sheet belongs to the section: with the section hidden (the sales pack switched off,
    // the meeting gone) there is nothing to show it on.
    if (isHidden())
        return;
    QString title;
    for (const CallSession& session : model_.callSessions()) {
        if (session.id == sessionID_)
            title = session.title;
    }
    delete sheet_.data();
    sheet_ = new FollowUpDraftSheet(draft_, model_.contactEmail(sessionID_),
                                    L::followUpSubject(title), openUrl_, this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &QDialog::finished, this, [this] { sheet_ = nullptr; });
    sheet_->open();
}

} // namespace quillmere
