// Shows every design component in its states, light and dark side by side.
// Usage: quillmere-design-gallery [--screenshot FILE]

#include "records/JsonConventions.h"
#include "ui/design/QMBadge.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMCheckingPill.h"
#include "ui/design/QMCompactMicMeter.h"
#include "ui/design/QMConfidencePill.h"
#include "ui/design/QMDangerCard.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMElapsedTimer.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMLiveMicMeter.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMTalkRatioBar.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace quillmere;

namespace {

// Lines the widgets up in the order given. Adding them to the layout makes the new box their
// parent, so a caller can pass freshly made widgets inline and only has to place the returned box
// in a layout of its own.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s8);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    // Takes up the spare width, so the widgets stay together at the left instead of spreading
    // across the panel.
    layout->addStretch();
    return box;
}

QMText* heading(const QString& text)
{
    auto* t = new QMText(text);
    t->setFont(QMFont::font(QMFont::Token::section));
    return t;
}

// Builds one full column of components for a single appearance. The meters it makes are also
// appended to the caller's lists, so they can be animated later. The lists only refer to them: the
// page owns them through its layout, and the pointers are good for as long as the page lives.
QWidget* panel(Appearance appearance, QList<QMLiveMicMeter*>& liveMeters,
               QList<QMCompactMicMeter*>& compactMeters)
{
    auto* page = new QWidget;
    // A plain child widget paints no background of its own, so without this the window's would
    // show through behind the panel.
    page->setAutoFillBackground(true);
    // Set for this page rather than for the whole application, because a light and a dark panel
    // share one window.
    QMTheme::instance().setWindowAppearance(page, appearance);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s12);

    auto* title = new QMText(appearance == Appearance::dark ? QStringLiteral("Dark")
                                                            : QStringLiteral("Light"));
    title->setFont(QMFont::font(QMFont::Token::title));
    column->addWidget(title);

    column->addWidget(heading(QStringLiteral("Tokens")));
    auto* body = new QMText(QStringLiteral("Body text, then secondary and muted."));
    body->setFont(QMFont::font(QMFont::Token::body));
    auto* secondary = new QMText(QStringLiteral("Secondary"));
    secondary->setColorToken(QMColor::Token::textSecondary);
    auto* mono = new QMText(QStringLiteral("mono 0123456789"));
    mono->setFont(QMFont::font(QMFont::Token::mono));
    mono->setColorToken(QMColor::Token::textMuted);
    column->addWidget(row({body, secondary, mono}));
    column->addWidget(new QMLabel(QStringLiteral("Sources")));

    auto* cardText = new QMText(QStringLiteral("A card with padding 12 and radius 10."));
    cardText->setWordWrap(true);
    // Margins, spacing and the second card's padding are all zero, so nothing insets the rows and
    // they can show content running up to the card's edge.
    auto* factsList = new QWidget;
    factsList->setAutoFillBackground(false);
    auto* facts = new QVBoxLayout(factsList);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        auto* fact = new QMText(QStringLiteral("Fact row %1 runs edge to edge").arg(i + 1));
        fact->setContentsMargins(0, 0, 0, 0);
        facts->addWidget(fact);
    }
    column->addWidget(row({new QMCard(cardText, QMSpacing::s12, 10), new QMCard(factsList, 0, 9)}));

    column->addWidget(heading(QStringLiteral("Badges and pills")));
    column->addWidget(row({new QMBadge(MeetingBadge::prep), new QMBadge(MeetingBadge::live),
                           new QMBadge(MeetingBadge::processing), new QMBadge(MeetingBadge::review),
                           new QMBadge(MeetingBadge::paused), new QMBadge(MeetingBadge::failed)}));
    column->addWidget(row(
        {new QMConfidencePill(QStringLiteral("High confidence"), QMConfidencePill::Tone::confident),
         new QMConfidencePill(QStringLiteral("Likely answer \u2013 check the source"),
                              QMConfidencePill::Tone::neutral),
         new QMCheckingPill, new QMSpinner(QMSpinner::Size::small)}));

    column->addWidget(heading(QStringLiteral("Buttons")));
    // The disabled variants need a variable for the setEnabled call, while the enabled ones are
    // made inline in the rows below.
    auto* primaryOff = new QMButton(QMButtonKind::primary, QStringLiteral("Disabled"));
    primaryOff->setEnabled(false);
    auto* outlineOff = new QMButton(QMButtonKind::outline, QStringLiteral("Disabled"));
    outlineOff->setEnabled(false);
    auto* linkOff = new QMButton(QMButtonKind::link, QStringLiteral("Disabled link"));
    linkOff->setEnabled(false);
    column->addWidget(
        row({new QMButton(QMButtonKind::primary, QStringLiteral("Start call")), primaryOff,
             new QMButton(QMButtonKind::outline, QStringLiteral("Outline")), outlineOff}));
    column->addWidget(row({new QMButton(QMButtonKind::link, QStringLiteral("Link")), linkOff,
                           new QMButton(QMButtonKind::dangerFix, QStringLiteral("Fix it"))}));
    // Goes straight into the column, since the stretch that row() appends would compete with it
    // for the width.
    auto* wide = new QMButton(QMButtonKind::primary, QStringLiteral("Full width"));
    wide->setFullWidth(true);
    column->addWidget(wide);

    column->addWidget(heading(QStringLiteral("Notices")));
    column->addWidget(new QMDegradedNotice(QStringLiteral(
        "Speaker labels may be wrong: the two sides could not be told apart for part of this "
        "call, so some turns are attributed to the wrong person.")));
    // Both actions are empty: the buttons are here to be looked at, and pressing them has no
    // effect.
    column->addWidget(new QMDangerCard(
        QStringLiteral("Microphone unavailable"),
        QStringLiteral("Quillmere cannot hear your microphone. Check that it is connected and "
                       "allowed in your sound settings, then try again."),
        QStringLiteral("Open sound settings"), [] {}, QStringLiteral("Dismiss"), [] {}));

    column->addWidget(heading(QStringLiteral("Live views")));
    // These starting levels show until the first timer tick. They add up to 1, as the levels set
    // on each tick do.
    auto* live = new QMLiveMicMeter(0.4f);
    auto* compact = new QMCompactMicMeter(0.6f);
    liveMeters.append(live);
    compactMeters.append(compact);
    column->addWidget(live);
    CallSession session;
    // A start in the past gives the timer some elapsed time to show at once.
    session.startedAt = Json::now() - 754;
    auto* timer = new QMElapsedTimer(session);
    timer->setFont(QMFont::font(QMFont::Token::bodyMedium));
    column->addWidget(
        row({compact, timer,
             new QMSymbolView(QStringLiteral("envelope"), 14, QMColor::Token::textSecondary),
             new QMSymbolView(QStringLiteral("doc.text"), 14, QMColor::Token::textSecondary)}));
    // One bar with a target, its ratio above both target numbers, and one without a target.
    column->addWidget(new QMTalkRatioBar(0.625, QMTalkRatioBar::Target{0.35, 0.45}));
    column->addWidget(new QMTalkRatioBar(0.3));
    // Spare height collects at the bottom instead of stretching the components.
    column->addStretch();
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget is made. The theme is then installed ahead
    // of the first widget too.
    QApplication app(argc, argv);
    QMTheme::install();
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save the window as a PNG and quit."),
                                  QStringLiteral("file"));
    parser.addOption(screenshot);
    // For --help or an unknown option this call ends the program itself, so no window is built.
    parser.process(app);

    // Lives on the stack and owns both panels. The timer below is declared later and so is
    // destroyed first, which means no tick can reach a deleted meter.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillmere design gallery"));
    QMTheme::instance().attachWindow(&window);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QList<QMLiveMicMeter*> liveMeters;
    QList<QMCompactMicMeter*> compactMeters;
    // Both calls append to the same lists, so each list ends up with one meter per panel and the
    // two panels move in step.
    layout->addWidget(panel(Appearance::light, liveMeters, compactMeters));
    layout->addWidget(panel(Appearance::dark, liveMeters, compactMeters));
    window.resize(1180, 860);
    window.show();

    // Levels that wander as a voice would, ten times a second.
    QTimer voice;
    int step = 0;
    QObject::connect(&voice, &QTimer::timeout, [&] {
        ++step;
        // The sine swings about once in 9 ticks and the slower cosine varies how wide the swings
        // are. Their product stays within -1 and 1, so the level stays between 0.05 and 0.95. At
        // step 1 it is 0.5 + 0.45 * 0.644 * 0.992, about 0.79, and the compact meters get about
        // 0.21.
        const float level = float(0.5 + 0.45 * std::sin(step * 0.7) * std::cos(step * 0.13));
        // The const view keeps the loop from detaching, and so copying, the shared list.
        for (auto* m : std::as_const(liveMeters))
            m->setLevel(level);
        for (auto* m : std::as_const(compactMeters))
            m->setLevel(1 - level);
    });
    voice.start(100);

    if (parser.isSet(screenshot)) {
        // The shot can only fire once the event loop runs, and the delay leaves time for the
        // window to be laid out and the meters to move. The captured references stay valid because
        // main does not return before the loop ends.
        QTimer::singleShot(300, &app, [&] {
            window.grab().save(parser.value(screenshot));
            app.quit();
        });
    }
    // Returns after the quit above or, without a screenshot, when the window is closed.
    return app.exec();
}
