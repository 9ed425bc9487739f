/*
 * Keeps a notice row in step with the first-run model setup. Each state change rebuilds the row
 * from the banner that GateLogic derives: hidden for none, a text with a progress bar while
 * downloading, a warning while paused.
 */
#include "ui/shell/FirstRunDownloadBanner.h"

#include "runtime/FirstRunModelSetup.h"
#include "ui/shell/GateLogic.h"

#include <QHBoxLayout>
#include <QProgressBar>

namespace quillmere {

namespace {

// Byte counts beyond an int's range, scaled for the progress bar.
void setProgress(QProgressBar* bar, qint64 done, qint64 total)
{
    constexpr int steps = 1000;
    bar->setRange(0, steps);
    // Multiplied and divided as qint64, then narrowed: 1.5 GB of 6 GB gives 250 of 1000 steps. A
    // done count above the total stops at the full bar, and a total of 0 shows an empty one
    // instead of dividing by zero.
    bar->setValue(total > 0 ? int(std::min<qint64>(done, total) * steps / total) : 0);
}

} // namespace

FirstRunDownloadBanner::FirstRunDownloadBanner(FirstRunModelSetup& setup, QWidget* parent)
    : NoticeRow(QMColor::Token::accent, QMColor::Token::accentWash, parent), setup_(setup)
{
    setObjectName(QStringLiteral("gate.downloadBanner"));
    connect(&setup, &FirstRunModelSetup::stateChanged, this, &FirstRunDownloadBanner::refresh);
    // The connection covers later changes; this draws the state the setup is already in.
    refresh();
}

void FirstRunDownloadBanner::refresh()
{
    const auto banner = GateLogic::firstRunBanner(setup_.state());
    clear();
    text_ = banner.text;
    switch (banner.kind) {
    case GateLogic::Banner::Kind::none:
        setVisible(false);
        return;
    case GateLogic::Banner::Kind::downloading: {
        setColors(QMColor::Token::accent, QMColor::Token::accentWash);
        addSymbol(QStringLiteral("arrow.down.circle"));
        addText(banner.text);
        addStretch();
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("gate.downloadBanner.progress"));
        bar->setTextVisible(false);
        bar->setFixedWidth(120);
        setProgress(bar, setup_.state().index, setup_.state().total);
        // The cast is unchecked and relies on NoticeRow using a QHBoxLayout; another layout type
        // there would make this undefined behaviour.
        static_cast<QHBoxLayout*>(layout())->addWidget(bar, 0, Qt::AlignVCenter);
        break;
    }
    case GateLogic::Banner::Kind::paused:
        setColors(QMColor::Token::warning, QMColor::Token::accentWash);
        addSymbol(QStringLiteral("exclamationmark.circle"));
        addText(banner.text);
        addStretch();
        break;
    }
    setVisible(true);
}

} // namespace quillmere
