/*
 * Centres a title, a fixed note and a column of buttons between two equal stretches. A button only
 * runs the callback it was given, so what it leads to is up to the caller.
 */
#include "ui/shell/PlaceholderScreen.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"

#include <QVBoxLayout>

namespace quillmere {

PlaceholderScreen::PlaceholderScreen(const QString& key, const QString& title, QWidget* parent)
    : QWidget(parent), key_(key)
{
    setObjectName(QStringLiteral("placeholder.") + key);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    layout->setSpacing(QMSpacing::s12);
    layout->addStretch();
    auto* heading = new QMText(title);
    heading->setFont(QMFont::font(QMFont::Token::section));
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    auto* note = new QMText(tr("This screen is not built yet."));
    note->setColorToken(QMColor::Token::textMuted);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    // Placed while still empty, this layout reserves the spot between the note and the lower
    // stretch, so buttons added later stay inside the centred block.
    buttons_ = new QVBoxLayout;
    buttons_->setSpacing(QMSpacing::s8);
    layout->addLayout(buttons_);
    layout->addStretch();
}

void PlaceholderScreen::addAction(const QString& buttonKey, const QString& text,
                                  std::function<void()> action)
{
    auto* button = new QMButton(QMButtonKind::outline, text, this);
    // Builds on the object name set in the constructor: key "terms" and button key "accept" give
    // "placeholder.terms.accept".
    button->setObjectName(objectName() + QLatin1Char('.') + buttonKey);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    buttons_->addWidget(button, 0, Qt::AlignHCenter);
}

} // namespace quillmere
