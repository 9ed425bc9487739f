/*
 * Shows a message in place when a link could not be opened. open() passes the opener a callback
 * made by arm(), and the message appears only if that callback runs while its try is still the
 * latest. Every try hides the line first, so an old message does not linger.
 */
#include "ui/design/QMUnopenedLine.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillmere {

QMUnopenedLine::QMUnopenedLine(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    words_ = new QMText(QString(), this);
    words_->setFont(QMFont::font(QMFont::Token::caption));
    words_->setColorToken(QMColor::Token::textSecondary);
    words_->setWordWrap(true);
    layout->addWidget(words_);
    hide();
}

QString QMUnopenedLine::text() const
{
    return words_->text();
}

void QMUnopenedLine::setMargins(const QMargins& margins)
{
    layout()->setContentsMargins(margins);
}

void QMUnopenedLine::setAlignment(Qt::Alignment alignment)
{
    words_->setAlignment(alignment);
}

void QMUnopenedLine::open(const Opener& opener, const QUrl& url, const QString& text)
{
    if (!opener)
        return;
    opener(url, arm(text));
}

std::function<void()> QMUnopenedLine::arm(const QString& text)
{
    hide();
    // The answer may come after the screen is gone, or after the user tried again.
    return [line = QPointer<QMUnopenedLine>(this), attempt = ++attempt_, text] {
        // The captured number is compared with the current one: if try 1 answers after try 2 has
        // begun, 1 differs from 2 and nothing shows.
        if (!line || line->attempt_ != attempt)
            return;
        line->words_->setText(text);
        line->show();
    };
}

QString QMUnopenedLine::textFor(const QUrl& url)
{
    if (url.scheme() == QLatin1String("mailto")) {
        // The path holds just the recipient; a subject or body sits in the query and stays out of
        // the sentence.
        const QString address = url.path();
        return address.isEmpty() ? tr("No mail program opened it.")
                                 : tr("No mail program opened it. Write to %1.").arg(address);
    }
    return tr("Nothing on this computer opened %1.").arg(url.toDisplayString());
}

} // namespace quillmere
