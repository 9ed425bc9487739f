/*
 * Settles whether the interface is light or dark and pushes the matching palette to every attached
 * window. The environment, the desktop portal and the desktop palette feed recompute(), which acts
 * only when the outcome differs from appearance_: it repaints the windows and then emits
 * appearanceChanged. An event filter on the application catches desktop palette changes and
 * attaches windows as they are polished. The portal is asked asynchronously, so the first
 * appearance comes from the other sources and may be corrected shortly after. Colour lookups walk
 * up from a widget, so a window's own appearance wins over the shared one.
 */
#include "ui/design/QMTheme.h"

#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFocusRing.h"
#include "ui/design/QMStyle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace quillmere {

namespace {

// Written by setWindowAppearance() and read by appearanceOf(); the words stored under it must stay
// ones that parseAppearance() accepts.
constexpr char appearanceProperty[] = "qmAppearance";
constexpr char portalService[] = "org.freedesktop.portal.Desktop";
constexpr char portalPath[] = "/org/freedesktop/portal/desktop";
constexpr char portalSettings[] = "org.freedesktop.portal.Settings";
constexpr char appearanceGroup[] = "org.freedesktop.appearance";
constexpr char colorSchemeKey[] = "color-scheme";

// Case and surrounding spaces do not matter, so " Dark " gives dark. Any other word gives nothing,
// which lets the caller go on to its next source.
std::optional<Appearance> parseAppearance(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == u"light")
        return Appearance::light;
    if (word == u"dark")
        return Appearance::dark;
    return std::nullopt;
}

std::optional<QString> environmentValue()
{
    if (!qEnvironmentVariableIsSet("QUILLMERE_APPEARANCE"))
        return std::nullopt;
    return qEnvironmentVariable("QUILLMERE_APPEARANCE");
}

// The portal wraps the value in one or two variants depending on the call.
QVariant unwrap(QVariant value)
{
    // Each pass strips one layer: a variant holding a variant holding 1 takes two passes and ends
    // as plain 1. The exact type check stops the loop at the first value that is not a D-Bus
    // variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// Created at the first call and parented to qApp, which deletes it. That call must come after the
// application object exists, else no event filter is installed and windows are not attached when
// polished.
QMTheme& QMTheme::instance()
{
    static QMTheme* theme = new QMTheme;
    return *theme;
}

QMTheme::QMTheme() : QObject(qApp)
{
    // The variable is read once, here. A word that is neither light nor dark leaves forced_ empty,
    // so the other sources decide.
    if (const auto env = environmentValue())
        forced_ = parseAppearance(*env);
    // Set directly and not through recompute(), so no signal goes out during construction. The
    // portal has not been asked yet, which leaves the lightness of the desktop's window colour.
    appearance_ =
        choose(std::nullopt, std::nullopt, QGuiApplication::palette().color(QPalette::Window));
    if (forced_)
        appearance_ = *forced_;
    if (qApp)
        qApp->installEventFilter(this);
    watchPortal();
}

void QMTheme::install()
{
    // Once: setting the style again would re-polish every widget.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QApplication::setStyle(new QMStyle);
    QMAccessibility::install();
    QMFocusRing::install();
    instance().recompute();
    // recompute() returns early when the appearance has not changed, so the tool tips need their
    // first palette from here.
    QToolTip::setPalette(palette(instance().appearance()));
}

// An appearance read from the environment sits in the same field, so passing nothing clears that
// one too and hands the choice back to the portal and the desktop palette.
void QMTheme::setForcedAppearance(std::optional<Appearance> appearance)
{
    forced_ = appearance;
    recompute();
}

Appearance QMTheme::choose(const std::optional<QString>& environment,
                           std::optional<uint> portalScheme, const QColor& desktopWindow)
{
    if (environment) {
        if (const auto chosen = parseAppearance(*environment))
            return *chosen;
    }
    // 0, an unknown number and a missing value match neither test and fall through to the
    // desktop's window colour. A window of #202020 has a lightness of about 0.13 and gives dark;
    // exactly 0.5 gives light.
    if (portalScheme == 1u)
        return Appearance::dark;
    if (portalScheme == 2u)
        return Appearance::light;
    return desktopWindow.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

Appearance QMTheme::appearanceOf(const QWidget* widget)
{
    // The walk does not stop at the window: a dialog without an appearance of its own takes that
    // of the window it is parented to. A property that does not parse is passed over like a
    // missing one.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant own = w->property(appearanceProperty);
        if (own.isValid()) {
            if (const auto chosen = parseAppearance(own.toString()))
                return *chosen;
        }
    }
    return instance().appearance();
}

QColor QMTheme::color(const QWidget* widget, QMColor::Token token)
{
    return QMColor::resolve(token, appearanceOf(widget));
}

QPalette QMTheme::palette(Appearance appearance)
{
    using T = QMColor::Token;
    const auto c = [appearance](T token) { return QMColor::resolve(token, appearance); };
    QPalette p;
    // Active and Inactive get the same colours, so a window keeps its look when it loses focus.
    // Disabled is filled separately below.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c(T::bg));
        p.setColor(group, QPalette::WindowText, c(T::text));
        p.setColor(group, QPalette::Base, c(T::surface));
        p.setColor(group, QPalette::AlternateBase, c(T::surface2));
        p.setColor(group, QPalette::Text, c(T::text));
        p.setColor(group, QPalette::PlaceholderText, c(T::textMuted));
        p.setColor(group, QPalette::Button, c(T::surface));
        p.setColor(group, QPalette::ButtonText, c(T::text));
        p.setColor(group, QPalette::BrightText, c(T::surface));
        // The text on a selection is fixed to white in both appearances, so the accent goes
        // through underWhiteLabel() first instead of being used as it is.
        p.setColor(group, QPalette::Highlight, QMColor::underWhiteLabel(c(T::accent)));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, c(T::accent));
        p.setColor(group, QPalette::LinkVisited, c(T::accentHover));
        p.setColor(group, QPalette::ToolTipBase, c(T::surface));
        p.setColor(group, QPalette::ToolTipText, c(T::text));
        p.setColor(group, QPalette::Light, c(T::surface));
        p.setColor(group, QPalette::Midlight, c(T::surface2));
        p.setColor(group, QPalette::Mid, c(T::border));
        p.setColor(group, QPalette::Dark, c(T::borderStrong));
        p.setColor(group, QPalette::Shadow, c(T::borderStrong));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, c(T::bg));
    p.setColor(QPalette::Disabled, QPalette::Base, c(T::surface2));
    p.setColor(QPalette::Disabled, QPalette::Button, c(T::surface2));
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, c(T::textMuted));
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(T::neutralFill));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, c(T::surface));
    p.setColor(QPalette::Disabled, QPalette::Light, c(T::surface));
    p.setColor(QPalette::Disabled, QPalette::Mid, c(T::border));
    p.setColor(QPalette::Disabled, QPalette::Dark, c(T::borderStrong));
    return p;
}

void QMTheme::attachWindow(QWidget* window)
{
    if (!window || windows_.contains(window))
        return;
    // Entries of destroyed windows have turned null; they are dropped here so that the list does
    // not grow with each closed dialog.
    windows_.removeAll(nullptr);
    windows_.append(window);
    applyPalette(window);
}

void QMTheme::setWindowAppearance(QWidget* window, std::optional<Appearance> appearance)
{
    if (!window)
        return;
    // An invalid QVariant removes the dynamic property, after which appearanceOf() looks at the
    // parents and then at the application's appearance again.
    window->setProperty(appearanceProperty,
                        appearance ? QVariant(QString::fromLatin1(
                                         appearance == Appearance::dark ? "dark" : "light"))
                                   : QVariant());
    applyPalette(window);
    window->update();
}

void QMTheme::makeFieldTransparent(QWidget* field)
{
    // Only the base is the field's own; every other role comes from its window.
    QPalette own;
    // setColor() marks the role it sets in this mask, and marked roles are not inherited. Starting
    // from zero leaves Base as the one role marked.
    own.setResolveMask(0);
    own.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(own);
}

void QMTheme::applyPalette(QWidget* window)
{
    window->setPalette(palette(appearanceOf(window)));
}

void QMTheme::recompute()
{
    // The environment is passed as empty because its value was already taken into forced_ by the
    // constructor.
    Appearance next = forced_ ? *forced_
                              : choose(std::nullopt, portalScheme_,
                                       QGuiApplication::palette().color(QPalette::Window));
    if (next == appearance_)
        return;
    // Must come before the palettes: applyPalette() reads the appearance back through
    // appearanceOf(), and would apply the old one otherwise.
    appearance_ = next;
    // Tool tips set the palette of their own.
    QToolTip::setPalette(palette(appearance_));
    // Clears out destroyed windows first, since the loop below uses each pointer unchecked.
    windows_.removeAll(nullptr);
    for (const auto& window : std::as_const(windows_)) {
        applyPalette(window);
        window->update();
    }
    // Comes last, so that listeners who look up colours or palettes find the new appearance in
    // place.
    Q_EMIT appearanceChanged(appearance_);
}

bool QMTheme::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop palette changes when the desktop theme does; it is only the last source.
    if (watched == qApp &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        recompute();
    // Every window takes the look, also the dialogs, menus and popups no code attached: a
    // window does not inherit its parent's palette, and the desktop's would show light in dark.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Setting a palette sets WA_SetPalette, so a window that chose its own palette before
        // being polished is left alone.
        if (widget->isWindow() && !widget->testAttribute(Qt::WA_SetPalette))
            attachWindow(widget);
    }
    return QObject::eventFilter(watched, event);
}

void QMTheme::watchPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus portalScheme_ stays empty and choose() falls back to the desktop
    // palette.
    if (!bus.isConnected())
        return;
    // The slot's parameter types are found by name, so the variant type must be known first.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the value is read, so a change made while the reply is under way is still
    // heard.
    bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                QString::fromLatin1(portalSettings), QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(
        QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
        QString::fromLatin1(portalSettings), QStringLiteral("Read"));
    read << QString::fromLatin1(appearanceGroup) << QString::fromLatin1(colorSchemeKey);
    // Asked without waiting: a missing portal must not hold up the first window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    // The call gives up after 2000 ms. An error or a timeout changes nothing, and the watcher
    // deletes itself either way.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isValid())
            takePortalValue(reply.value());
    });
}

void QMTheme::portalSettingChanged(const QString& group, const QString& key,
                                   const QDBusVariant& value)
{
    // The signal reports every setting the portal knows, so all but the colour scheme are dropped.
    if (group == QLatin1String(appearanceGroup) && key == QLatin1String(colorSchemeKey))
        takePortalValue(value.variant());
}

void QMTheme::takePortalValue(const QVariant& value)
{
    const QVariant inner = unwrap(value);
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // A value that is not a number clears the earlier preference instead of keeping it, so the
    // desktop palette decides again.
    portalScheme_ = ok ? std::optional<uint>(scheme) : std::nullopt;
    recompute();
}

} // namespace quillmere
