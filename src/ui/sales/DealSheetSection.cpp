#include "ui/sales/DealSheetSection.h"

#include "app/AppModel.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/sales/SalesFieldRow.h"
#include "ui/sales/SalesLogic.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmere {

namespace L = SalesLogic;

namespace {

constexpr const char* sheetLabels[] = {
    "Latest next step", "Need",        "Budget",           "Timeline",
    "Decision makers",  "Competitors", "Recent objections"};
constexpr int labelWidth = 120;

} // namespace

DealSheetSection::DealSheetSection(AppModel& model, const QUuid& accountID, QWidget* parent)
    : QWidget(parent), model_(model), accountID_(accountID)
{
    setObjectName(QStringLiteral("dealSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* label =
        new QMLabel(QString::fromUtf8(L::dealSheetHeader), QMColor::Token::textMuted, this);
    label->setObjectName(QStringLiteral("dealSheet.header"));
    header->addWidget(label, 0, Qt::AlignVCenter);
    header->addStretch(1);
    layout->addLayout(header);

    card_ = new QMCard(QMSpacing::s12, QMRadius::card - 1, this);
    card_->setObjectName(QStringLiteral("dealSheet.card"));
    card_->contentLayout()->setSpacing(6);
    for (const char* name : sheetLabels) {
        auto* row = new SalesFieldRow(QString::fromUtf8(name), labelWidth, false, card_);
        row->setObjectName(QStringLiteral("dealSheet.row/") + QString::fromUtf8(name));
        card_->contentLayout()->addWidget(row);
        rows_.append(row);
    }
    layout->addWidget(card_);

    caption_ = new QMText(QString(), this);
    caption_->setObjectName(QStringLiteral("dealSheet.caption"));
    caption_->setFont(QMFont::font(QMFont::Token::caption));
    caption_->setColorToken(QMColor::Token::textMuted);
    caption_->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    caption_->setSizePolicy(policy);
    layout->addWidget(caption_);

    const auto later = [this] { scheduleRefresh(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_, &AppModel::salesPackEnabledChanged, this, later);
    refresh();
}

void DealSheetSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        scheduleRefresh();
}

void DealSheetSection::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &DealSheetSection::refresh, Qt::QueuedConnection);
}

void DealSheetSection::refresh()
{
    refreshPending_ = false;
    const QList<L::DealSheetEntry> entries =
        L::dealSheetEntries(model_.priorSessions(accountID_, std::nullopt, std::nullopt));
    const bool visible = L::dealSheetVisible(model_.salesPackEnabled(), entries.size());
    // Not placed yet: it shows with the page it goes into, never as a window of its own.
    if (!visible || !isWindow())
        setVisible(visible);
    if (!visible)
        return;

    const QList<L::Row> rows = L::dealSheetRows(entries);
    for (SalesFieldRow* row : std::as_const(rows_)) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [row](const L::Row& r) { return r.label == row->label(); });
        row->setVisible(it != rows.end());
        if (it != rows.end())
            row->setValue(it->value);
    }
    caption_->setText(L::dealSheetCaption(entries.size()));
}

} // namespace quillmere
