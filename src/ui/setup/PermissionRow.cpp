#include "ui/setup/PermissionRow.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QMText* wrapped(const QString& text, QMColor::Token color, QWidget* parent)
{
    auto* label = new QMText(text, parent);
    label->setFont(QMFont::font(QMFont::Token::caption));
    label->setColorToken(color);
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

} // namespace

PermissionRow::PermissionRow(const QString& key, const QString& title, const QString& detail,
                             QWidget* parent)
    : QWidget(parent), title_(title)
{
    setObjectName(QStringLiteral("permission.") + key);
    const QString name = objectName();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QMCard(QMSpacing::s12, QMRadius::card, this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout;
    row->setSpacing(QMSpacing::s12);
    card->contentLayout()->addLayout(row);

    icon_ = new QMSymbolView(QString(), 18, QMColor::Token::textSecondary, card);
    icon_->setObjectName(name + QStringLiteral(".icon"));
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(QMSpacing::s8);
    auto* heading = new QMText(title, card);
    heading->setFont(QMFont::font(QMFont::Token::bodyMedium));
    line->addWidget(heading);
    status_ = new QMText(QString(), card);
    status_->setObjectName(name + QStringLiteral(".status"));
    QFont statusFont = QMFont::font(QMFont::Token::caption);
    statusFont.setWeight(QFont::Medium);
    status_->setFont(statusFont);
    line->addWidget(status_);
    line->addStretch();
    texts->addLayout(line);
    texts->addWidget(wrapped(detail, QMColor::Token::textSecondary, card));
    instruction_ = wrapped(OnboardingLogic::instructionText(title), QMColor::Token::warning, card);
    instruction_->setObjectName(name + QStringLiteral(".instruction"));
    texts->addWidget(instruction_);
    unopened_ = new QMUnopenedLine(card);
    unopened_->setObjectName(name + QStringLiteral(".unopened"));
    texts->addWidget(unopened_);
    row->addLayout(texts, 1);

    allow_ = new QMButton(QMButtonKind::primary, tr("Allow"), card);
    allow_->setObjectName(name + QStringLiteral(".allow"));
    connect(allow_, &QPushButton::clicked, this, &PermissionRow::allowClicked);
    row->addWidget(allow_, 0, Qt::AlignTop);
    auto* settings = new QMButton(QMButtonKind::outline, tr("Open Settings"), card);
    openSettings_ = settings;
    openSettings_->setObjectName(name + QStringLiteral(".openSettings"));
    connect(openSettings_, &QPushButton::clicked, this, &PermissionRow::openSettingsClicked);
    row->addWidget(openSettings_, 0, Qt::AlignTop);
    apply(false, false);
}

void PermissionRow::apply(bool granted, bool denied)
{
    using OnboardingLogic::RowButton;
    const auto state = OnboardingLogic::permissionRowState(granted, denied);
    icon_->setSymbol(state.symbol, state.symbolColor);
    status_->setText(state.statusWord);
    status_->setColorToken(state.statusColor);
    instruction_->setVisible(state.showInstruction);
    allow_->setVisible(state.button == RowButton::allow);
    openSettings_->setVisible(state.button == RowButton::openSettings);
    // The line answers "Open Settings"; once that is gone, so is the line.
    if (state.button != RowButton::openSettings)
        unopened_->hide();
}

} // namespace quillmere
