#include "ui/meetings/ActionItemsSection.h"

#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMSpacing.h"
#include "ui/meetings/ActionItemList.h"
#include "ui/meetings/MeetingSectionsLogic.h"

#include <QVBoxLayout>

namespace quillmere {

namespace L = MeetingSectionsLogic;

ActionItemsSection::ActionItemsSection(AppModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("actionItems"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    column->addWidget(
        new QMLabel(QString::fromUtf8(L::actionItemsLabel), QMColor::Token::textMuted, this), 0,
        Qt::AlignLeft);
    remindersError_ = new QMDegradedNotice(QString(), this);
    remindersError_->setObjectName(QStringLiteral("actionItems.remindersError"));
    column->addWidget(remindersError_);
    list_ = new ActionItemList(model, true, QMargins(0, 9, 0, 9), this);
    list_->setObjectName(QStringLiteral("actionItems.list"));
    column->addWidget(list_);
}

void ActionItemsSection::update(const CallSession& session,
                                const std::optional<QString>& remindersError)
{
    remindersError_->setVisible(remindersError.has_value());
    if (remindersError)
        remindersError_->setText(*remindersError);
    list_->setItems(session.id, session.meetingSummary ? session.meetingSummary->actionItems
                                                       : QList<ActionItem>{});
}

} // namespace quillmere
