#include "ui/meetings/ActionItemsView.h"

#include "app/AppModel.h"
#include "app/CalendarReminders.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/ActionItemList.h"
#include "ui/meetings/ActionItemsLogic.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace quillmere {

namespace A = ActionItemsLogic;

// One meeting's card: "Call — <date>" and how many are done, over its rows.
class ActionItemsView::Card : public QMCard
{
public:
    Card(AppModel& model, QWidget* parent) : QMCard(0, QMRadius::card, parent)
    {
        header_ = new QWidget(this);
        header_->setObjectName(QStringLiteral("card.headerRow"));
        header_->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(QMSpacing::s12, 9, QMSpacing::s12, 9);
        row->setSpacing(QMSpacing::s8);
        title_ = new QMText(QString(), header_);
        title_->setObjectName(QStringLiteral("card.header"));
        title_->setFont(QMFont::system(12.5, QFont::Medium));
        auto* noteBox = new QWidget(header_);
        auto* noteLayout = new QVBoxLayout(noteBox);
        note_ = new QMText(QString(), noteBox);
        note_->setObjectName(QStringLiteral("card.note"));
        note_->setFont(QMFont::font(QMFont::Token::mono));
        note_->setColorToken(QMColor::Token::textMuted);
        // Both sit on the first line's baseline: the smaller note moves down by the difference.
        const int shift =
            QFontMetrics(title_->font()).ascent() - QFontMetrics(note_->font()).ascent();
        noteLayout->setContentsMargins(0, std::max(0, shift), 0, 0);
        noteLayout->addWidget(note_);
        row->addWidget(title_, 0, Qt::AlignTop);
        row->addStretch(1);
        row->addWidget(noteBox, 0, Qt::AlignTop);
        contentLayout()->addWidget(header_);
        list_ =
            new ActionItemList(model, false, QMargins(QMSpacing::s12, 9, QMSpacing::s12, 9), this);
        contentLayout()->addWidget(list_);
        restyle();
        connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { restyle(); });
    }

    void setGroup(const A::MeetingGroup& group)
    {
        setObjectName(QStringLiteral("actionCard/") +
                      group.session.id.toString(QUuid::WithoutBraces));
        title_->setText(A::cardTitle(group.session));
        note_->setText(A::completionNote(group.session));
        list_->setItems(group.session.id, group.items);
    }

private:
    void restyle()
    {
        QPalette palette = header_->palette();
        palette.setColor(QPalette::Window, QMTheme::color(this, QMColor::Token::surface2));
        header_->setPalette(palette);
    }

    QWidget* header_;
    QMText* title_;
    QMText* note_;
    ActionItemList* list_;
};

ActionItemsView::ActionItemsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("actionItems"));
    setWindowTitle(QString::fromUtf8(A::screenTitle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("actionItems.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s16);

    segments_ = new QMSegmented(
        {QString::fromUtf8(A::openText), QString::fromUtf8(A::completedText)}, content);
    segments_->setObjectName(QStringLiteral("actionItems.switch"));
    segments_->segment(0)->setObjectName(QStringLiteral("actionItems.open"));
    segments_->segment(1)->setObjectName(QStringLiteral("actionItems.completed"));
    segments_->setMaximumWidth(220);
    segments_->setCurrentIndex(0);
    connect(segments_, &QMSegmented::activated, this,
            [this](int index) { setShowCompleted(index == 1); });
    column->addWidget(segments_, 0, Qt::AlignLeft);

    remindersError_ = new QMDegradedNotice(QString(), content);
    remindersError_->setObjectName(QStringLiteral("actionItems.remindersError"));
    column->addWidget(remindersError_);

    // The empty line keeps extra room above it.
    emptyBox_ = new QWidget(content);
    auto* emptyLayout = new QVBoxLayout(emptyBox_);
    emptyLayout->setContentsMargins(0, QMSpacing::s16, 0, 0);
    empty_ = new QMText(QString(), emptyBox_);
    empty_->setObjectName(QStringLiteral("actionItems.empty"));
    empty_->setFont(QMFont::font(QMFont::Token::caption));
    empty_->setColorToken(QMColor::Token::textMuted);
    emptyLayout->addWidget(empty_);
    column->addWidget(emptyBox_);

    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(QMSpacing::s16);
    column->addLayout(cardsLayout_);
    column->addStretch(1);
    scroll->setWidget(content);

    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_.calendarReminders(), &CalendarReminders::remindersErrorChanged, this, later);
    refresh();
}

void ActionItemsView::setShowCompleted(bool completed)
{
    if (showCompleted_ == completed)
        return;
    showCompleted_ = completed;
    segments_->setCurrentIndex(completed ? 1 : 0);
    refresh();
}

void ActionItemsView::refresh()
{
    const std::optional<QString>& error = model_.calendarReminders().remindersError();
    remindersError_->setVisible(error.has_value());
    if (error)
        remindersError_->setText(*error);

    const QList<A::MeetingGroup> groups = A::groups(model_.callSessions(), showCompleted_);
    empty_->setText(A::emptyText(showCompleted_));
    emptyBox_->setVisible(groups.isEmpty());

    // Cards keyed by meeting; a card whose meeting left the list goes.
    QSet<QUuid> shown;
    for (const A::MeetingGroup& group : groups)
        shown.insert(group.session.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        cardsLayout_->removeWidget(it.value());
        delete it.value();
        it = cards_.erase(it);
    }
    QWidget* content = emptyBox_->parentWidget();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        Card* card = cards_.value(groups[i].session.id);
        if (!card) {
            card = new Card(model_, content);
            cards_.insert(groups[i].session.id, card);
        }
        card->setGroup(groups[i]);
        if (cardsLayout_->indexOf(card) != i) {
            cardsLayout_->removeWidget(card);
            cardsLayout_->insertWidget(int(i), card);
        }
    }
}

} // namespace quillmere
