#include "ui/accounts/RecordPageParts.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere::RecordPageParts {

QVBoxLayout* scrollingColumn(QWidget* screen, const QString& scrollName, int spacing)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(screen);
    area->setObjectName(scrollName);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setBackgroundRole(QPalette::Window);
    outer->addWidget(area);

    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(spacing);
    area->setWidget(content);
    return column;
}

QIcon toolbarIcon(const QString& symbol, const QWidget* widget)
{
    return QIcon(QMSymbol::pixmap(symbol, 16, QMTheme::color(widget, QMColor::Token::text),
                                  widget->devicePixelRatioF()));
}

QMText* pageTitle(const QString& objectName, QWidget* parent)
{
    auto* text = new QMText(QString(), parent);
    text->setObjectName(objectName);
    text->setFont(QMFont::system(20, QFont::DemiBold));
    text->setWordWrap(true);
    return text;
}

QMText* captionText(const QString& objectName, QWidget* parent)
{
    auto* text = new QMText(QString(), parent);
    text->setObjectName(objectName);
    text->setFont(QMFont::font(QMFont::Token::caption));
    text->setColorToken(QMColor::Token::textMuted);
    text->setWordWrap(true);
    return text;
}

QString withoutMnemonics(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace quillmere::RecordPageParts
