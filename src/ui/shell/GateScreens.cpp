/*
 * Builds the full-window pages of the start-up gate as centred columns of spinner, bar and text.
 * The three free functions return a page without a parent, so the caller has to give it one or
 * delete it. Their content is set once from the arguments, whereas the download screen is a class
 * whose figures can be replaced while it is on show.
 */
#include "ui/shell/GateScreens.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMText.h"
#include "ui/shell/GateLogic.h"

#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Adds only the stretch above the content. The caller must add the one below after its last
// widget, or the column sinks to the bottom of the page.
QVBoxLayout* centredColumn(QWidget* page, int spacing, int padding = 0)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->addStretch();
    return layout;
}

QMText* text(QWidget* parent, const QString& objectName, const QString& words, const QFont& font,
             QMColor::Token color)
{
    auto* label = new QMText(words, parent);
    label->setObjectName(objectName);
    label->setFont(font);
    label->setColorToken(color);
    // The token's name is also published as a dynamic property, so the colour can be read from the
    // widget without knowing QMText.
    label->setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    return label;
}

} // namespace

QWidget* GateScreens::startupProgress()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gate.startupProgress"));
    auto* layout = centredColumn(page, QMSpacing::s12);
    layout->addWidget(new QMSpinner(QMSpinner::Size::regular, page), 0, Qt::AlignHCenter);
    layout->addWidget(text(page, QStringLiteral("gate.startupProgress.text"),
                           QStringLiteral("Starting local models\u2026"),
                           QMFont::font(QMFont::Token::body), QMColor::Token::textMuted),
                      0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget* GateScreens::startupError(const QString& message)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gate.startupError"));
    auto* layout = centredColumn(page, QMSpacing::s8, QMSpacing::s24);
    layout->addWidget(text(page, QStringLiteral("gate.startupError.title"),
                           QStringLiteral("Couldn't start"), QMFont::font(QMFont::Token::section),
                           QMColor::Token::text),
                      0, Qt::AlignHCenter);
    auto* body = text(page, QStringLiteral("gate.startupError.message"), message,
                      QMFont::font(QMFont::Token::body), QMColor::Token::live);
    // The message is free text of any length, so it has to wrap. The alignment set on the label
    // centres each line within it; the one given to addWidget centres the label on the page.
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignHCenter);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// The file name and count are fixed when the page is made, so moving on to the next file takes a
// new page.
QWidget* GateScreens::copyProgress(const QString& fileName, qint64 index, qint64 total)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gate.copyProgress"));
    auto* layout = centredColumn(page, QMSpacing::s12);
    layout->addWidget(new QMSpinner(QMSpinner::Size::regular, page), 0, Qt::AlignHCenter);
    layout->addWidget(text(page, QStringLiteral("gate.copyProgress.title"),
                           QStringLiteral("Setting up Quillmere\u2026"),
                           QMFont::font(QMFont::Token::body), QMColor::Token::text),
                      0, Qt::AlignHCenter);
    layout->addWidget(text(page, QStringLiteral("gate.copyProgress.text"),
                           GateLogic::copyText(fileName, index, total), QMFont::system(11),
                           QMColor::Token::textMuted),
                      0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

DownloadProgressScreen::DownloadProgressScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gate.downloadProgress"));
    auto* layout = centredColumn(this, QMSpacing::s12);
    layout->addWidget(text(this, QStringLiteral("gate.downloadProgress.title"),
                           QStringLiteral("Downloading Quillmere's AI models"),
                           QMFont::font(QMFont::Token::section), QMColor::Token::text),
                      0, Qt::AlignHCenter);

    // The order of the two pages matters: setFigures selects the spinner as index 0 and the bar as
    // index 1.
    indicator_ = new QStackedWidget(this);
    auto* spinner = new QMSpinner(QMSpinner::Size::regular);
    spinner->setObjectName(QStringLiteral("gate.downloadProgress.spinner"));
    indicator_->addWidget(spinner);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("gate.downloadProgress.bar"));
    bar_->setTextVisible(false);
    // The same width as setFigures gives the indicator around the bar; change the two together.
    bar_->setFixedWidth(320);
    indicator_->addWidget(bar_);
    layout->addWidget(indicator_, 0, Qt::AlignHCenter);

    sizes_ = text(this, QStringLiteral("gate.downloadProgress.sizes"), QString(),
                  QMFont::system(11), QMColor::Token::textMuted);
    layout->addWidget(sizes_, 0, Qt::AlignHCenter);
    note_ = text(this, QStringLiteral("gate.downloadProgress.note"), QString(), QMFont::system(11),
                 QMColor::Token::warning);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignHCenter);
    note_->setMaximumWidth(420);
    layout->addWidget(note_, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Starts with the size unknown: spinner shown, sizes and note hidden. It has to come last,
    // because setFigures uses the indicator, the bar and both labels.
    setFigures(0, 0, std::nullopt);
}

void DownloadProgressScreen::setFigures(qint64 done, qint64 total,
                                        const std::optional<QString>& note)
{
    const bool known = total >= 1;
    indicator_->setCurrentIndex(known ? 1 : 0);
    // A stacked widget asks for room for its largest page, so the spinner would otherwise take up
    // the bar's width. The fixed size follows the page on show instead.
    indicator_->setFixedSize(known ? QSize(320, bar_->sizeHint().height())
                                   : indicator_->widget(0)->sizeHint());
    if (known) {
        constexpr int steps = 1000;
        bar_->setRange(0, steps);
        // Raw byte counts would not fit the bar's int range above 2,147,483,647, hence the steps:
        // 2 GB of 8 GB gives 250. A done count beyond the total stays at 1000.
        bar_->setValue(int(std::min(done, total) * steps / total));
        sizes_->setText(GateLogic::downloadSizeText(done, total));
    }
    // When the total becomes unknown again, the label keeps its old text and is hidden, so
    // outdated sizes are not seen.
    sizes_->setVisible(known);
    note_->setText(note.value_or(QString()));
    // Visibility follows whether a note was passed, not whether it has any text.
    note_->setVisible(note.has_value());
}

} // namespace quillmere
