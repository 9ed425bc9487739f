#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillmere {

// A session logout or `kill` ends the process with SIGTERM (or SIGHUP, or Ctrl+C's SIGINT),
// which skips the application's normal quit. While an object of this class exists, those
// signals are caught and reported on its thread as received(), so the application can quit
// the normal way and stop its child processes. One object at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillmere
