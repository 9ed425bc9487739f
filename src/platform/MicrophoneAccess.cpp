#include "platform/MicrophoneAccess.h"

#include "platform/PulseError.h"
#include "platform/PulseLoop.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QtConcurrent>

#include <mutex>

#include <pulse/def.h>
#include <pulse/error.h>

namespace quillmere {

namespace {

MicAuthorization probe(std::chrono::milliseconds timeout)
{
    try {
        PulseLoop loop("Quillmere permission check");
        loop.connect(timeout);
        return MicAuthorization::authorized;
    } catch (const PulseError& error) {
        // A server that took the socket but gave no answer in time said neither yes nor no.
        const bool unanswered =
            QString::fromUtf8(error.what()) == QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT));
        return unanswered ? MicAuthorization::notDetermined : MicAuthorization::denied;
    }
}

class SoundServerAccess : public MicrophoneAccess,
                          public std::enable_shared_from_this<SoundServerAccess>
{
public:
    SoundServerAccess(std::chrono::milliseconds timeout, std::chrono::milliseconds reuseFor)
        : timeout_(timeout), reuseFor_(reuseFor)
    {}

    MicAuthorization status() override
    {
        std::lock_guard lock(mutex_);
        if (!checked_.isValid() || checked_.elapsed() >= reuseFor_.count()) {
            last_ = probe(timeout_);
            checked_.start();
        }
        return last_;
    }

    void request(QObject* context, std::function<void()> done) override
    {
        const auto timeout = timeout_;
        QPointer<QObject> guard(context);
        auto probing = QtConcurrent::run([timeout] { return probe(timeout); });
        auto* watcher = new QFutureWatcher<MicAuthorization>;
        QObject::connect(watcher, &QFutureWatcher<MicAuthorization>::finished, watcher,
                         [self = shared_from_this(), watcher, guard, done] {
                             {
                                 std::lock_guard lock(self->mutex_);
                                 self->last_ = watcher->result();
                                 self->checked_.start();
                             }
                             watcher->deleteLater();
                             if (guard && done)
                                 done();
                         });
        watcher->setFuture(probing);
    }

private:
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds reuseFor_;
    std::mutex mutex_;
    QElapsedTimer checked_;
    MicAuthorization last_ = MicAuthorization::notDetermined;
};

} // namespace

std::shared_ptr<MicrophoneAccess> MicrophoneAccess::soundServer(std::chrono::milliseconds timeout,
                                                                std::chrono::milliseconds reuseFor)
{
    return std::make_shared<SoundServerAccess>(timeout, reuseFor);
}

} // namespace quillmere
