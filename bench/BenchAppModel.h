#pragma once

#include "app/AppServices.h"
#include "runtime/BundledRuntime.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <memory>

namespace quillmere::bench {

// The production services less what a benchmark must not do: take the process's termination
// signals, quit the application, or use the user's own loopback ports (each server role gets a
// free port, the same one for the life of the process).
inline AppServices benchServices()
{
    AppServices services = AppServices::production();
    services.handleTerminationSignals = false;
    services.quit = [] {};
    auto ports = std::make_shared<QHash<int, int>>();
    services.port = [ports](int base) {
        if (!ports->contains(base))
            ports->insert(base, int(test::freePort()));
        return ports->value(base);
    };
    return services;
}

// Model files in the application's models folder, enough for the compiled stand-ins that serve
// them (see test::installStandins).
inline void placeModelFiles(const QStringList& files)
{
    const QString models = BundledRuntime::modelsDirectory();
    QDir().mkpath(models);
    for (const QString& name : files) {
        QFile file(models + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("model\n");
    }
}

} // namespace quillmere::bench
