/*
 * Numbers each question, so that of its answer and its timeout only the first to come is told, and
 * neither once out_ has moved on.
 */
#include "audio/ServerProbe.h"

#include "platform/PulseLoop.h"

#include <QMetaObject>
#include <QTimer>

namespace quillmere {

void ServerProbe::ask(PulseLoop& loop, std::chrono::milliseconds limit,
                      std::function<void()> answered, std::function<void()> silent)
{
    const quint64 number = out_ = ++last_;
    loop.serverInfoAsync(
        [this, number, answered = std::move(answered)](std::optional<PulseServerInfo> server) {
            if (!server)
                return;
            // out_ belongs to the owner's thread, so the answer is queued there before its number
            // is compared: an answer to question 1 does nothing once 2 is out.
            QMetaObject::invokeMethod(
                owner_,
                [this, number, answered] {
                    if (out_ != number)
                        return;
                    out_ = 0;
                    answered();
                },
                Qt::QueuedConnection);
        });
    QTimer::singleShot(limit, owner_, [this, number, silent = std::move(silent)] {
        if (out_ != number)
            return;
        out_ = 0;
        silent();
    });
}

} // namespace quillmere
