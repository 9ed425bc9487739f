#include "ui/sales/DealSheetSection.h"

#include "app/AppModel.h"
#include "ui/design/QMText.h"

#include <QVBoxLayout>

namespace quillmere {

namespace L = SalesLogic;

DealSheetSection::DealSheetSection(AppModel& model, const QUuid& accountID, QWidget* parent)
    : SalesSection(model, QStringLiteral("dealSheet"), QString::fromUtf8(L::dealSheetHeader),
                   parent),
      accountID_(accountID)
{
    addFieldCard({"Latest next step", "Need", "Budget", "Timeline", "Decision makers",
                  "Competitors", "Recent objections"},
                 120, false);
    caption_ = caption(QString(), this);
    caption_->setObjectName(QStringLiteral("dealSheet.caption"));
    column()->addWidget(caption_);
    refresh();
}

void DealSheetSection::refresh()
{
    const QList<L::DealSheetEntry> entries =
        L::dealSheetEntries(model_.priorSessions(accountID_, std::nullopt, std::nullopt));
    if (!showSection(L::dealSheetVisible(model_.salesPackEnabled(), entries.size())))
        return;
    showFields(L::dealSheetRows(entries));
    caption_->setText(L::dealSheetCaption(entries.size()));
}

} // namespace quillmere
