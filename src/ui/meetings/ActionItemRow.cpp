#include "ui/meetings/ActionItemRow.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMText.h"
#include "ui/meetings/MeetingSectionsLogic.h"
#include "ui/meetings/TagChip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace L = MeetingSectionsLogic;

namespace {

bool sameItem(const ActionItem& a, const ActionItem& b)
{
    return a.id == b.id && a.text == b.text && a.owner == b.owner && a.due == b.due &&
           a.done == b.done && a.remindersIdentifier == b.remindersIdentifier;
}

} // namespace

ActionItemRow::ActionItemRow(bool showDueTag, QMargins padding, QWidget* parent)
    : QWidget(parent), showDueTag_(showDueTag)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(9);

    doneBox_ = new QMPlainButton(QStringLiteral("square"), 15, QString(), 13,
                                 QMColor::Token::borderStrong, this);
    doneBox_->setObjectName(QStringLiteral("item.doneBox"));
    connect(doneBox_, &QMPlainButton::clicked, this, &ActionItemRow::toggleRequested);
    row->addWidget(doneBox_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(5);
    text_ = new QMText(QString(), this);
    text_->setObjectName(QStringLiteral("item.text"));
    text_->setFont(QMFont::system(13));
    text_->setWordWrap(true);
    texts->addWidget(text_);
    tagRow_ = new QWidget(this);
    tagRow_->setObjectName(QStringLiteral("item.tags"));
    tagLayout_ = new QHBoxLayout(tagRow_);
    tagLayout_->setContentsMargins(0, 0, 0, 0);
    tagLayout_->setSpacing(6);
    tagLayout_->addStretch(1);
    texts->addWidget(tagRow_);
    row->addLayout(texts, 1);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    send_ = new QMPlainButton(QStringLiteral("arrow.up.forward.app"), 11,
                              QString::fromUtf8(L::sendText), 10.5, QMColor::Token::accent, this);
    send_->setObjectName(QStringLiteral("item.send"));
    send_->setToolTip(QString::fromUtf8(L::sendTooltip));
    // Never disabled while a send runs: the row changes once the reminder is stored.
    connect(send_, &QMPlainButton::clicked, this, &ActionItemRow::sendRequested);
    sent_ =
        new QMPlainButton(QStringLiteral("checkmark.circle.fill"), 11,
                          QString::fromUtf8(L::sentText), 10.5, QMColor::Token::textMuted, this);
    sent_->setObjectName(QStringLiteral("item.sent"));
    sent_->setInteractive(false);
    auto* trash = new QMPlainButton(QStringLiteral("trash"), 11, QString(), 11,
                                    QMColor::Token::textMuted, this);
    trash->setObjectName(QStringLiteral("item.trash"));
    trash->setToolTip(QString::fromUtf8(L::trashTooltip));
    trash->setAccessibleName(QString::fromUtf8(L::trashName));
    connect(trash, &QMPlainButton::clicked, this, &ActionItemRow::deleteRequested);
    controls->addWidget(send_);
    controls->addWidget(sent_);
    controls->addWidget(trash);
    // The controls sit level with the first line of the text.
    auto* controlsBox = new QWidget(this);
    controlsBox->setLayout(controls);
    controlsBox->setFixedHeight(
        std::max(controlsBox->sizeHint().height(), QFontMetrics(text_->font()).height()));
    row->addWidget(controlsBox, 0, Qt::AlignTop);
}

void ActionItemRow::setItem(const ActionItem& item)
{
    if (shown_ && sameItem(item, item_))
        return;
    shown_ = true;
    item_ = item;
    setObjectName(QStringLiteral("actionItem/") + item.id.toString(QUuid::WithoutBraces));

    const L::DoneBox box = L::doneBox(item.done);
    doneBox_->setSymbol(box.symbol);
    doneBox_->setColor(box.color);
    doneBox_->setAccessibleName(box.accessibleName);

    text_->setText(item.text);
    text_->setColorToken(item.done ? QMColor::Token::textMuted : QMColor::Token::text);
    QFont font = text_->font();
    font.setStrikeOut(item.done);
    text_->setFont(font);

    const QStringList tags = L::actionItemTags(item, showDueTag_);
    while (tags_.size() > tags.size())
        delete tags_.takeLast();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (i == tags_.size()) {
            auto* tag = new TagChip(tags[i], QMFont::monospaced(10.5), QMColor::Token::textMuted,
                                    QMColor::Token::surface2, tagRow_);
            tagLayout_->insertWidget(int(i), tag);
            tags_.append(tag);
        }
        tags_[i]->setText(tags[i]);
    }
    tagRow_->setVisible(!tags.isEmpty());

    const bool sent = item.remindersIdentifier.has_value();
    send_->setVisible(!sent);
    sent_->setVisible(sent);
}

} // namespace quillmere
