/*
 * Stacks two wrapping texts above a row of one or two buttons and paints the card's wash and
 * border behind them. The constructor does all the wiring: the callbacks are copied into the click
 * handlers, and a theme change triggers a repaint. Since paintEvent() looks its colours up each
 * time, that repaint is enough to recolour the card.
 */
#include "ui/design/QMDangerCard.h"

#include "ui/design/QMAccessibility.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// The titles are shown as given, so a "&" must not become a keyboard mnemonic.
QString verbatimTitle(QString title)
{
    return title.replace(u'&', QStringLiteral("&&"));
}

} // namespace

QMDangerCard::QMDangerCard(const QString& what, const QString& why, const QString& actionLabel,
                           std::function<void()> action,
                           const std::optional<QString>& secondaryLabel,
                           std::function<void()> secondaryAction, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* whatText = new QMText(what);
    whatText->setObjectName(QStringLiteral("dangerCard.what"));
    whatText->setFont(QMFont::system(13, QFont::Medium));
    whatText->setColorToken(QMColor::Token::text);
    whatText->setWordWrap(true);
    column->addWidget(whatText);

    auto* whyText = new QMText(why);
    whyText->setObjectName(QStringLiteral("dangerCard.why"));
    whyText->setFont(QMFont::system(12.5));
    whyText->setColorToken(QMColor::Token::textSecondary);
    whyText->setWordWrap(true);
    whyText->setLineSpacing(2);
    column->addWidget(whyText);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    auto* fix = new QMButton(QMButtonKind::dangerFix, verbatimTitle(actionLabel));
    fix->setObjectName(QStringLiteral("dangerCard.action"));
    // Calling an empty std::function throws, so without an action the button is shown but left
    // unconnected.
    if (action)
        connect(fix, &QMButton::clicked, this, [action] { action(); });
    buttons->addWidget(fix);
    // An empty callback counts as missing even when a label is given, so this button never appears
    // without something to run.
    if (secondaryLabel && secondaryAction) {
        auto* second = new QMButton(QMButtonKind::outline, verbatimTitle(*secondaryLabel));
        second->setObjectName(QStringLiteral("dangerCard.secondary"));
        second->setTint(QMColor::Token::text);
        connect(second, &QMButton::clicked, this, [secondaryAction] { secondaryAction(); });
        buttons->addWidget(second);
    }
    // Takes up the spare width, which keeps the buttons at their own size on the leading side.
    buttons->addStretch();
    column->addLayout(buttons);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Both texts wrap, so a narrower card needs more height; the flag tells the parent layout that
    // height depends on width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Both texts go into one description: "No sound" and "Microphone is muted" become "No sound,
    // Microphone is muted".
    QMAccessibility::makeElement(this, QAccessible::Grouping, what + QLatin1String(", ") + why,
                                 false);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void QMDangerCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = QMRadius::card;
    QPainterPath shape;
    shape.addRoundedRect(rect(), radius, radius);
    p.fillPath(shape, QMTheme::color(this, QMColor::Token::liveWash));
    p.setPen(QPen(QMTheme::color(this, QMColor::Token::live), 1));
    p.setBrush(Qt::NoBrush);
    // A pen one unit wide is centred on its path, so the outline moves in by half a unit to stay
    // inside the widget. For a width of 200 it runs from 0.5 to 199.5 and the stroke covers 0 to
    // 200. The radius shrinks by the same half, so the border's outer edge follows the corners of
    // the fill.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace quillmere
