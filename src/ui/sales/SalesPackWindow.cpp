#include "ui/sales/SalesPackWindow.h"

#include "app/AppModel.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/sales/SalesLogic.h"
#include "ui/sales/SwitchToggle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QMText* wrappedText(const QString& words, QMFont::Token font, QMColor::Token color, QWidget* parent)
{
    auto* text = new QMText(words, parent);
    text->setFont(QMFont::font(font));
    text->setColorToken(color);
    text->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    return text;
}

// One line of the feature list: the accent bullet, then the text wrapping beside it.
QWidget* bullet(const QString& words, int index, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* mark = new QMText(QStringLiteral("\u2022"), row);
    mark->setFont(QMFont::font(QMFont::Token::body));
    mark->setColorToken(QMColor::Token::accent);
    mark->setProperty("qmColor", QString::fromLatin1(QMColor::name(QMColor::Token::accent)));
    auto* text = wrappedText(words, QMFont::Token::body, QMColor::Token::text, row);
    text->setObjectName(QStringLiteral("salesPack.bullet/%1").arg(index));
    // Same font, both at the top: the first lines share a baseline.
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

SalesPackWindow::SalesPackWindow(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("salesPack"));
    setFixedWidth(windowWidth);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    layout->setSpacing(QMSpacing::s16);

    auto* title = wrappedText(QString::fromUtf8(SalesLogic::packTitle), QMFont::Token::title,
                              QMColor::Token::text, this);
    title->setObjectName(QStringLiteral("salesPack.title"));
    layout->addWidget(title);
    auto* leadIn = wrappedText(QString::fromUtf8(SalesLogic::packLeadIn), QMFont::Token::body,
                               QMColor::Token::textSecondary, this);
    leadIn->setObjectName(QStringLiteral("salesPack.leadIn"));
    layout->addWidget(leadIn);

    auto* features = new QWidget(this);
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    int index = 0;
    for (const char* words : SalesLogic::packBullets)
        list->addWidget(bullet(QString::fromUtf8(words), index++, features));
    layout->addWidget(features);

    toggle_ = new SwitchToggle(QString::fromUtf8(SalesLogic::packToggle), this);
    toggle_->setObjectName(QStringLiteral("salesPack.toggle"));
    toggle_->setChecked(model_.salesPackEnabled());
    layout->addWidget(toggle_, 0, Qt::AlignLeft);

    // The switch shows the live value and sets it; nothing else happens here.
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool on) {
        if (model_.salesPackEnabled() != on)
            model_.setSalesPackEnabled(on);
    });
    connect(&model_, &AppModel::salesPackEnabledChanged, this, [this] {
        if (toggle_->isChecked() != model_.salesPackEnabled())
            toggle_->setChecked(model_.salesPackEnabled());
    });
}

QSize SalesPackWindow::sizeHint() const
{
    // The wrapped texts decide the height at the fixed width.
    return {windowWidth, layout()->totalHeightForWidth(windowWidth)};
}

} // namespace quillmere
