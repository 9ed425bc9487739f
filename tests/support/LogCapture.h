#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace quillmere::test {

// Collects the log lines of one category, from any thread, while it exists.
class LogCapture
{
public:
    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Lines logged at error (critical) level.
    QStringList errors() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    // Runs for each line of the category, on the thread that logs it, as it is logged: a test
    // can act at that very point of the code.
    void setOnLine(std::function<void(const QString&)> onLine)
    {
        QMutexLocker locker(&mutex_);
        onLine_ = std::move(onLine);
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
    QStringList errors_;
    std::function<void(const QString&)> onLine_;
};

} // namespace quillmere::test
