#include "ui/knowledge/AskOverlayView.h"

#include "app/AppModel.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"
#include "ui/knowledge/AskInlineView.h"
#include "ui/knowledge/AskLogic.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmere {

AskOverlayView::AskOverlayView(AppModel& model, std::chrono::milliseconds quietThreshold,
                               QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("askOverlay"));
    setMinimumSize(380, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMSpacing::s16, QMSpacing::s16, QMSpacing::s16, QMSpacing::s16);
    column->setSpacing(0);

    auto* closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 0, 0, QMSpacing::s8);
    closeRow->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("askClose"));
    close->setAccessibleName(QString::fromUtf8(AskLogic::closeName));
    close->setToolTip(QString::fromUtf8(AskLogic::closeTooltip));
    close->setAutoRaise(true);
    close->setIconSize(QSize(16, 16));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    close->setProperty("qmSymbol", QStringLiteral("xmark.circle.fill"));
    const auto paintClose = [this, close] {
        close->setIcon(QIcon(QMSymbol::pixmap(QStringLiteral("xmark.circle.fill"), 16,
                                              QMTheme::color(this, QMColor::Token::textMuted),
                                              devicePixelRatioF())));
    };
    paintClose();
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, close, paintClose);
    connect(close, &QToolButton::clicked, this, &AskOverlayView::closeWindow);
    closeRow->addWidget(close);
    column->addLayout(closeRow);

    askBox_ = new AskInlineView(
        model_, [this] { closeWindow(); }, std::nullopt, quietThreshold, this);
    column->addWidget(askBox_, 1);
    setFocusProxy(askBox_);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this,
                                 &AskOverlayView::closeWindow, Qt::WidgetWithChildrenShortcut);
    escape->setObjectName(QStringLiteral("askEscape"));
}

void AskOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once per opening: the registry builds a new view for every opening and only raises an
    // open one.
    if (!preloaded_) {
        preloaded_ = true;
        model_.preloadAnswerModel();
    }
}

void AskOverlayView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QMTheme::color(this, QMColor::Token::surface));
}

void AskOverlayView::closeWindow()
{
    // Every way here starts inside the ask window.
    window()->close();
}

} // namespace quillmere
