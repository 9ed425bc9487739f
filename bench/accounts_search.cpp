// Times the accounts screens over a large directory: one keystroke in the browser's search field
// (filter, sort, counts and the rows), one keystroke in the "Tag this call" sheet (both
// suggestion lists), and a refresh of an account page with many past calls.
// Usage: bench_accounts_search [accounts=1000] [people=5000] [meetings=5000]
#include "app/AppModel.h"
#include "platform/AppPaths.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "ui/accounts/AccountDetailView.h"
#include "ui/accounts/AccountTagSheet.h"
#include "ui/accounts/AccountsView.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMTheme.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchStatistics.h"
#include "BenchTargets.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

// Puts a made-up directory on disk, builds the application model over it and drives the real
// widgets, which are found by object name. keystroke() is the unit of measurement: it changes a
// field, lets the event loop catch up and repaints, and typeAndErase() and pasteEach() chain such
// steps into series. report() prints each series and keeps its worst time in the shared figures
// list, which main turns into result lines at the end. The screens are measured one after another,
// each deleted before the next is built.
const char* const words[] = {"Acme",      "Globex",   "Initech", "Umbrella",  "Stark",  "Wayne",
                             "Hooli",     "Vandelay", "Wonka",   "Cyberdyne", "Tyrell", "Soylent",
                             "Gringotts", "Duff",     "Oscorp",  "Nakatomi"};
constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));

// Returns the same records it writes, so the ids in the two lists match those on disk and the
// generated calls can refer to them. With two or more people there must be at least one account,
// as the index is taken modulo accountCount.
void writeDirectory(int accountCount, int peopleCount, QList<Account>& accounts,
                    QList<Contact>& contacts)
{
    QJsonArray accountArray;
    for (int i = 0; i < accountCount; ++i) {
        // The first word changes with each account and the second after every 16, and the number
        // keeps names unique: account 18 is "Initech Globex Holdings 18".
        const Account account{QUuid::createUuid(),
                              QStringLiteral("%1 %2 Holdings %3")
                                  .arg(QString::fromLatin1(words[i % wordCount]),
                                       QString::fromLatin1(words[(i / wordCount) % wordCount]))
                                  .arg(i),
                              {}};
        accounts << account;
        accountArray.append(toJson(account));
    }
    QJsonArray contactArray;
    for (int i = 0; i < peopleCount; ++i) {
        // 7 and 16 share no factor, so the step of 7 still reaches all the words: person 3 takes
        // word 21 % 16 = 5 and is "Person 3 Wayne". Every tenth person has no account; the others
        // are dealt out over the accounts in turn.
        const Contact contact{QUuid::createUuid(),
                              QStringLiteral("Person %1 %2")
                                  .arg(i)
                                  .arg(QString::fromLatin1(words[(i * 7) % wordCount])),
                              QStringLiteral("p%1@example.com").arg(i),
                              i % 10 == 0 ? std::nullopt
                                          : std::optional<QUuid>(accounts[i % accountCount].id)};
        contacts << contact;
        contactArray.append(toJson(contact));
    }
    // QFile does not create missing folders, so the root must exist before the files are opened.
    QDir().mkpath(AppPaths::root());
    QFile accountsFile(AppPaths::path(QStringLiteral("accounts.json")));
    accountsFile.open(QIODevice::WriteOnly);
    accountsFile.write(Json::encode(accountArray));
    QFile contactsFile(AppPaths::path(QStringLiteral("contacts.json")));
    contactsFile.open(QIODevice::WriteOnly);
    // Both files are flushed and closed when their QFile objects go out of scope here, so they are
    // complete before main builds the model.
    contactsFile.write(Json::encode(contactArray));
}

// Only builds the list; main hands it to the model. Both input lists must have entries if count is
// above zero, because indexes wrap around by their sizes.
QList<CallSession> meetings(int count, const QList<Account>& accounts,
                            const QList<Contact>& contacts, const QUuid& busyAccount)
{
    QList<CallSession> sessions;
    for (int i = 0; i < count; ++i) {
        CallSession session;
        session.id = QUuid::createUuid();
        // Start times rise by 3600 from call to call, so the list runs from the oldest to the
        // newest.
        session.startedAt = 790000000.0 + i * 3600.0;
        session.status = CallSession::Status::done();
        session.title = QStringLiteral("Call %1").arg(i);
        // A tenth of the calls go to one busy account, for its page.
        session.accountID = i % 10 == 0 ? busyAccount : accounts[i % accounts.size()].id;
        // Chosen apart from the account. With the default sizes the busy account's calls have
        // contact indexes that are multiples of ten, which writeDirectory() left without an
        // account: call 20 goes to the busy account with contact 20.
        session.contactID = contacts[i % contacts.size()].id;
        sessions << session;
    }
    return sessions;
}

// Sets the field's text and waits until the screen has followed (and repainted what it shows).
double keystroke(QLineEdit* field, const QString& value, QWidget* repaint)
{
    QElapsedTimer timer;
    timer.start();
    // textChanged is emitted inside setText, so slots connected directly run here, within the
    // timed span.
    field->setText(value);
    // Runs what those slots have posted or queued. Work put off by a timer that is not yet due
    // would fall outside the measurement.
    QCoreApplication::processEvents();
    // repaint() paints at once, where update() would only schedule it, so painting is part of the
    // time. It does nothing on a hidden widget, so the screen must be shown first.
    repaint->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Types `text` one character at a time, then deletes it again; returns each keystroke's time.
std::vector<double> typeAndErase(QLineEdit* field, const QString& text, QWidget* repaint)
{
    std::vector<double> times;
    QString typed;
    for (const QChar c : text)
        times.push_back(keystroke(field, typed += c, repaint));
    // The last step leaves the field empty, so the return to the unfiltered list is timed too. Six
    // letters make twelve samples: six typed and six erased.
    while (!typed.isEmpty()) {
        typed.chop(1);
        times.push_back(keystroke(field, typed, repaint));
    }
    return times;
}

// Pastes each text over the field's content in turn, then clears it.
std::vector<double> pasteEach(QLineEdit* field, const QStringList& texts, QWidget* repaint)
{
    std::vector<double> times;
    for (const QString& text : texts)
        times.push_back(keystroke(field, text, repaint));
    // Clearing adds one more sample, so three texts give four, and leaves the field empty for the
    // next series.
    times.push_back(keystroke(field, QString(), repaint));
    return times;
}

// One judged measurement, held back until all screens are done. It carries its own target because
// the account page has a different limit from the keystrokes.
struct Figure
{
    std::string measure;
    double worst;
    double target;
};
// The RESULT lines, printed at the end.
std::vector<Figure> figures;

// Every keystroke must answer within the target, so the worst one decides.
void report(const char* measure, const char* what, const std::vector<double>& times, double target)
{
    // The fraction 1 asks for the highest sample. The comparison below is strict, so a worst time
    // equal to the target counts as missed.
    const double worst = percentile(times, 1);
    figures.push_back({measure, worst, target});
    std::printf("  %s: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (target < %.0f ms: "
                "%s)\n",
                what, percentile(times, 0.5), percentile(times, 0.95), worst, target,
                worst < target ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QMTheme::install();
    const int accountCount = argc > 1 ? wholeNumber(argv[1], "accounts") : 1000;
    const int peopleCount = argc > 2 ? wholeNumber(argv[2], "people") : 5000;
    const int meetingCount = argc > 3 ? wholeNumber(argv[3], "meetings") : 5000;

    QList<Account> accounts;
    QList<Contact> contacts;
    // Must come before the model is built, so that the directory is already on disk when the model
    // starts.
    writeDirectory(accountCount, peopleCount, accounts, contacts);
    AppModel model(benchServices());
    // Takes the second account, so the directory needs at least two.
    const QUuid busy = accounts[1].id;
    {
        const QList<CallSession> sessions = meetings(meetingCount, accounts, contacts, busy);
        // Keeps the model from emitting signals while the sessions are put in; the end of the
        // block lifts this again and frees the local list.
        QSignalBlocker quiet(&model);
        model.setCallSessions(sessions);
    }

    QElapsedTimer timer;
    timer.start();
    auto* screen = new AccountsView(model);
    screen->resize(900, 800);
    screen->show();
    QCoreApplication::processEvents();
    // Renders the whole widget into a pixmap, which forces layout and painting even if the window
    // system has not yet exposed the window.
    screen->grab();
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    // The same field serves the accounts and the people list, so this pointer is used until the
    // screen is deleted.
    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("accounts.search"));

    std::printf("accounts screens: %d accounts, %d people, %d meetings\n", accountCount,
                peopleCount, meetingCount);
    std::printf("  browser built and painted: %.1f ms\n", buildMs);
    report("browser_keystroke_accounts",
           "browser keystroke, accounts (\"globex\" typed and erased)",
           typeAndErase(search, QStringLiteral("globex"), screen), targets::screenFrameMs);
    report("browser_paste_accounts",
           "browser paste, accounts (\"acme\", \"holdings 12\", \"zzz\", cleared)",
           pasteEach(search,
                     {QStringLiteral("acme"), QStringLiteral("holdings 12"), QStringLiteral("zzz")},
                     screen),
           targets::screenFrameMs);
    timer.restart();
    // click() runs the connected slots before it returns, so the switch itself is inside the timed
    // span.
    screen->findChild<QMSegmented*>(QStringLiteral("accounts.segment"))->segment(1)->click();
    QCoreApplication::processEvents();
    screen->repaint();
    std::printf("  switched to people and painted: %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
    report("browser_keystroke_people_name",
           "browser keystroke, people (\"person 12\" typed and erased)",
           typeAndErase(search, QStringLiteral("person 12"), screen), targets::screenFrameMs);
    // The word occurs in people's own names as well as in account names: person 7 takes word 49 %
    // 16 = 1 and is "Person 7 Globex".
    report("browser_keystroke_people_account",
           "browser keystroke, people (\"globex\" typed and erased)",
           typeAndErase(search, QStringLiteral("globex"), screen), targets::screenFrameMs);
    report("browser_paste_people",
           "browser paste, people (\"p12\", \"example.com\", \"wonka\", \"zzz\", cleared)",
           pasteEach(search,
                     {QStringLiteral("p12"), QStringLiteral("example.com"), QStringLiteral("wonka"),
                      QStringLiteral("zzz")},
                     screen),
           targets::screenFrameMs);
    // A change of the directory builds the rows again (not a keystroke, shown for scale).
    search->setText(QStringLiteral("person 1"));
    QCoreApplication::processEvents();
    std::vector<double> rebuilds;
    for (int i = 0; i < 10; ++i) {
        timer.restart();
        // Emitted by hand with the contacts unchanged, so the figure holds the cost of the
        // listeners and none of changing or saving data.
        Q_EMIT model.accountStore().contactsChanged();
        QCoreApplication::processEvents();
        screen->repaint();
        rebuilds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  people changed under a query, rows rebuilt and painted: median %.1f ms, worst "
                "%.1f ms\n",
                percentile(rebuilds, 0.5), percentile(rebuilds, 1));
    // Deleting the screen also cuts its signal connections, so it cannot add work to the
    // measurements that follow.
    delete screen;

    auto* host = new QWidget;
    host->resize(500, 600);
    host->show();
    auto* sheet = new AccountTagSheet(model, std::nullopt, host);
    sheet->open();
    QCoreApplication::processEvents();
    report("tag_sheet_keystroke_accounts", "tag sheet keystroke, accounts (\"umbrella\")",
           typeAndErase(sheet->findChild<QLineEdit*>(QStringLiteral("tagSheet.accountField")),
                        QStringLiteral("umbrella"), sheet),
           targets::screenFrameMs);
    report("tag_sheet_keystroke_people", "tag sheet keystroke, people (\"person 4\")",
           typeAndErase(sheet->findChild<QLineEdit*>(QStringLiteral("tagSheet.contactField")),
                        QStringLiteral("person 4"), sheet),
           targets::screenFrameMs);
    delete host;

    auto* page = new AccountDetailView(model, busy);
    page->resize(900, 800);
    // Restarted after the constructor has run, so pageMs covers showing, layout and the first
    // painting.
    timer.restart();
    page->show();
    QCoreApplication::processEvents();
    page->grab();
    const double pageMs = double(timer.nsecsElapsed()) / 1e6;
    std::vector<double> pageRefresh;
    for (int i = 0; i < 20; ++i) {
        timer.restart();
        // Announces a change without making one, so each of the 20 rounds refreshes the page over
        // the same calls.
        Q_EMIT model.callSessionsChanged();
        QCoreApplication::processEvents();
        pageRefresh.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  account page with %d past calls: built %.1f ms\n", meetingCount / 10, pageMs);
    // Not a keystroke, so it is held to 30 ms instead of one screen frame.
    report("account_page_refresh", "account page refresh", pageRefresh, 30);
    delete page;
    for (const Figure& figure : figures)
        result(figure.measure, figure.worst, Goal::below, figure.target, "ms");
    return 0;
}
