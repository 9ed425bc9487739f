#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <memory>
#include <vector>

namespace quillmere::bench {

// Keeps every core of the machine busy while it lives, as other work on a user's machine
// would: stress-ng when it is installed, otherwise one busy shell loop per core. The load runs
// at the benchmark's own priority, so started under `nice` it competes with the benchmark
// alone, not with the machine's other users.
class MachineLoad
{
public:
    MachineLoad()
    {
        const int cores = QThread::idealThreadCount();
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (!stress.isEmpty()) {
            start(stress,
                  {QStringLiteral("--cpu"), QString::number(cores), QStringLiteral("--quiet")});
            name_ = QStringLiteral("stress-ng --cpu %1").arg(cores);
            return;
        }
        for (int i = 0; i < cores; ++i)
            start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        name_ = QStringLiteral("%1 busy shell loops").arg(cores);
    }

    ~MachineLoad()
    {
        // stress-ng ends its workers on SIGTERM.
        for (auto& process : processes_)
            process->terminate();
        for (auto& process : processes_) {
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

    // What is running, for the benchmark's report.
    const QString& name() const { return name_; }

private:
    void start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        process->waitForStarted();
        processes_.push_back(std::move(process));
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
    QString name_;
};

} // namespace quillmere::bench
