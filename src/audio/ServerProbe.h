#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

class QObject;

namespace quillmere {

class PulseLoop;

// A question put to a sound server that may have stopped answering while keeping its connection
// open, as a wedged server does. Its answer, or its silence past a limit, is told once on the
// thread of the object it belongs to; a newer question or cancel() voids what an older one
// would tell. Used on that object's thread only.
class ServerProbe
{
public:
    explicit ServerProbe(QObject* owner) : owner_(owner) {}

    // A question is out and neither its answer nor its silence has been told.
    bool isOut() const { return out_ != 0; }
    void cancel() { out_ = 0; }
    // With `loop` locked. `answered` runs when the server answers, `silent` when it has not
    // within `limit`; neither when the connection goes first, whose end is told elsewhere.
    void ask(PulseLoop& loop, std::chrono::milliseconds limit, std::function<void()> answered,
             std::function<void()> silent);

private:
    QObject* owner_;
    quint64 out_ = 0; // the question out, 0 when none
    quint64 last_ = 0;
};

} // namespace quillmere
