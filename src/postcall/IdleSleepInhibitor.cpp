/*
 * Asks logind over the system bus for an idle inhibitor and keeps the returned descriptor inside a
 * token, so destroying the token ends the hold. Where no inhibitor is obtained, the caller gets a
 * token that holds nothing instead of null.
 */
#include "postcall/IdleSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

namespace quillmere::IdleSleepInhibitor {

namespace {

// logind keeps the inhibition while any copy of the descriptor it handed out stays open.
class LogindInhibition final : public ActivityToken
{
public:
    explicit LogindInhibition(QDBusUnixFileDescriptor descriptor) : descriptor_(descriptor) {}

private:
    QDBusUnixFileDescriptor descriptor_;
};

class Nothing final : public ActivityToken
{
};

constexpr int busTimeoutMs = 2000;

} // namespace

std::unique_ptr<ActivityToken> begin(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::make_unique<Nothing>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Quillmere") << reason
         << QStringLiteral("block");
    // An error or a timeout also arrives as a message, only of another type, so the test below
    // covers both.
    const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::make_unique<Nothing>();
    const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    // A first argument that is not a descriptor converts to a default one, which is invalid and
    // ends here.
    if (!descriptor.isValid())
        return std::make_unique<Nothing>();
    return std::make_unique<LogindInhibition>(descriptor);
}

} // namespace quillmere::IdleSleepInhibitor
