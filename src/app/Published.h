#pragma once

#include <QObject>
#include <QThread>

namespace quillmere {

// A setter's common part for the models' published values: main thread only, and the NOTIFY
// signal only on a real change. True when the value changed.
template <typename Owner, typename T>
bool assignPublished(Owner& owner, T& member, const T& value, void (Owner::*changed)())
{
    Q_ASSERT(QThread::currentThread() == owner.thread());
    if (member == value)
        return false;
    member = value;
    Q_EMIT(owner.*changed)();
    return true;
}

} // namespace quillmere
