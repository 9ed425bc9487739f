// The appearance read from the desktop portal, over a private session bus with a stand-in portal.

#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMTheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Stands in for the settings portal on the bus. The class info gives the D-Bus interface name, and
// ExportAllSlots makes Read callable under it, so the slot's name and signature are part of the
// protocol.
class StandinPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Stays at 1 for the whole test, which the theme takes as dark.
    uint scheme = 1;

public Q_SLOTS:
    // The portal answers with the value wrapped twice, as its older Read method does.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        // A key it does not know gets a valid reply holding an empty string, not a D-Bus error.
        if (group == u"org.freedesktop.appearance" && key == u"color-scheme")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
        return QDBusVariant(QVariant(QString()));
    }
};

} // namespace

TEST(QMThemePortal, FollowsTheDesktopColourSchemeLive)
{
    QProcess daemon;
    // Without forking, the daemon remains this process's child, so kill() at the end reaches it.
    // It prints its address on standard output, where readLine() picks it up.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // Waits for a whole line, so the address cannot be read half written.
    ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine(); }, 5000));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Must come before QMTheme::install(): Qt opens its session bus connection on first use and
    // keeps it, so a later change of the variable would have no effect.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // An appearance named in the environment outranks the portal and would hide what is tested
    // here.
    qunsetenv("QUILLMERE_APPEARANCE");

    // A connection under its own name, separate from Qt's shared session bus connection, makes the
    // portal a distinct client on the bus.
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    // The portal answers from a thread of its own, as a separate program would.
    QThread portalThread;
    StandinPortal portal;
    portal.moveToThread(&portalThread);
    portalThread.start();
    // Also runs when an ASSERT returns early. Declared after the thread and the portal, it is
    // destroyed before them, so the thread has stopped by the time either goes away.
    const auto stopThread = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    // The object is registered before the service name, so whoever sees the name can already call
    // Read.
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    // The offscreen desktop palette is light; the portal says dark.
    QMTheme::install();
    ASSERT_TRUE(
        test::waitUntil([] { return QMTheme::instance().appearance() == Appearance::dark; }, 5000));

    QDBusMessage changed = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // Here the value is wrapped once, unlike the reply of Read, so both depths of wrapping get
    // exercised.
    changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
            << QVariant::fromValue(QDBusVariant(uint(2)));
    ASSERT_TRUE(portalBus.send(changed));
    EXPECT_TRUE(test::waitUntil(
        [] { return QMTheme::instance().appearance() == Appearance::light; }, 5000));

    // Another setting changing leaves the appearance alone; a forced one wins over the portal.
    QDBusMessage other = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // The value 1 would mean dark if it came under color-scheme, so a listener that ignored the
    // key would be caught.
    other << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color")
          << QVariant::fromValue(QDBusVariant(uint(1)));
    portalBus.send(other);
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    EXPECT_EQ(QMTheme::instance().appearance(), Appearance::dark);
    QMTheme::instance().setForcedAppearance(std::nullopt);
    // Gives the unrelated signal 200 ms to arrive. With the forced appearance lifted, the theme
    // must be back at the last scheme signalled, which was light.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(QMTheme::instance().appearance(), Appearance::light);

    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    daemon.kill();
    daemon.waitForFinished(2000);
}

#include "QMThemePortalTest.moc"
