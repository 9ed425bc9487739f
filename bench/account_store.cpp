// Times the account suggestions that run on every keystroke of the tagging sheet.
// Usage: bench_account_store [accounts=2000]
#include "records/AccountStore.h"

#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchTargets.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace quillmere;
using namespace quillmere::bench;

// Fills one account store, loads the accounts into a second one and times suggestion lookups
// there. Each query is timed once cold and then over 50 repeats, so that work done only on a first
// call shows up separately. The slowest figure of all queries becomes the result line.
int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    {
        QCoreApplication app(argc, argv);
        const int count = argc > 1 ? wholeNumber(argv[1], "accounts") : 2000;
        const char* suffixes[] = {"Inc.", "AB", "Corporation", "Ltd", "& Co", "Labs", "GmbH"};

        AccountStore store;
        QElapsedTimer timer;
        timer.start();
        // The suffixes repeat every seven accounts: number 8 becomes "Company 8 AB".
        for (int i = 0; i < count; ++i)
            store.createAccount(QStringLiteral("Company %1 %2").arg(i).arg(suffixes[i % 7]));
        std::printf("create %d accounts (each rewrites accounts.json): %.1f ms\n", count,
                    timer.nsecsElapsed() / 1e6);

        timer.restart();
        // Built after the timer restarts, so the load figure includes the constructor.
        AccountStore reloaded;
        std::printf("load %d accounts: %.1f ms\n", int(reloaded.accounts().size()),
                    timer.nsecsElapsed() / 1e6);

        const QString queries[] = {"c", "company 1", "Company 1999 Labs", "zzz"};
        double slowest = 0;
        for (const QString& query : queries) {
            timer.restart();
            const auto first = reloaded.suggestedAccounts(query, 8);
            const double cold = timer.nsecsElapsed() / 1e6;
            // The cold call counts towards the worst figure, since a user's first keystroke pays
            // for it.
            slowest = std::max(slowest, cold);
            const int rounds = 50;
            timer.restart();
            // Only the mean is kept: one slow call among the 50 adds just a fiftieth of its extra
            // time.
            for (int i = 0; i < rounds; ++i)
                reloaded.suggestedAccounts(query, 8);
            std::printf(
                "suggestedAccounts(\"%s\"): first %.2f ms, then %.3f ms per call, %d found\n",
                qPrintable(query), cold, timer.nsecsElapsed() / 1e6 / rounds, int(first.size()));
            slowest = std::max(slowest, timer.nsecsElapsed() / 1e6 / rounds);
        }
        // Suggestions follow every keystroke: within one screen frame.
        result("suggestions_worst", slowest, Goal::below, targets::screenFrameMs, "ms");
    }
    return 0;
}
