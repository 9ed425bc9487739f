#include "support/LogCapture.h"

#include <QMutexLocker>

#include <atomic>

namespace quillmere::test {

namespace {

std::atomic<LogCapture*> current{nullptr};

} // namespace

LogCapture::LogCapture(const char* category) : category_(category)
{
    current = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    current = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&mutex_);
    return lines_;
}

QStringList LogCapture::errors() const
{
    QMutexLocker locker(&mutex_);
    return errors_;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* me = current;
    if (!me || !context.category || me->category_ != context.category)
        return;
    QMutexLocker locker(&me->mutex_);
    me->lines_ << message;
    if (type == QtCriticalMsg)
        me->errors_ << message;
    if (me->onLine_)
        me->onLine_(message);
}

} // namespace quillmere::test
