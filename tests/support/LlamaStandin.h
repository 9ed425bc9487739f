#pragma once

// The compiled llama-server stand-in as the model tests drive it: its replies come from a fixture
// file and it logs every request, both files this test's own.

#include "runtime/OnDemandModelServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillmere::test {

class LlamaStandinFiles
{
protected:
    // Fresh fixture and log files for this test, named in the stand-in's environment; the
    // fixture starts empty (the stand-in's own replies).
    void useOwnStandinFiles();
    // The stand-ins started from now on reply as `fixture` says.
    void setFixture(const QJsonObject& fixture) const;

    QString logPath;
    QString fixturePath;
};

// A stand-in server of `model` on a free loopback port, started on first use and given 20 s.
std::unique_ptr<OnDemandModelServer> onDemandStandin(const QString& model, const QStringList& args,
                                                     bool verdictFirst = false);

} // namespace quillmere::test
