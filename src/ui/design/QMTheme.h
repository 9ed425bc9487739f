#pragma once

#include "ui/design/QMColor.h"

#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>

#include <optional>

class QWidget;

namespace quillmere {

// Which appearance the interface draws in, and the palettes that make stock widgets match the
// tokens. Sources, strongest first: the QUILLMERE_APPEARANCE environment variable ("light" or
// "dark"), the desktop portal's colour scheme, the lightness of the desktop's palette. A window
// may carry an appearance of its own (the "qmAppearance" property).
class QMTheme : public QObject
{
    Q_OBJECT
public:
    static QMTheme& instance();
    // Fusion style, the accessibility of the components, the focus ring and the first
    // appearance. Call once, after the QApplication exists.
    static void install();

    Appearance appearance() const { return appearance_; }
    // Overrides every other source until called with nothing (the environment variable uses it).
    void setForcedAppearance(std::optional<Appearance> appearance);

    // The rule over the sources. `portalScheme` is the portal's value: 0 no preference, 1 dark,
    // 2 light.
    static Appearance choose(const std::optional<QString>& environment,
                             std::optional<uint> portalScheme, const QColor& desktopWindow);

    // The appearance a widget draws in: its window's own, else the application's.
    static Appearance appearanceOf(const QWidget* widget);
    static QColor color(const QWidget* widget, QMColor::Token token);
    static QPalette palette(Appearance appearance);

    // Gives a top-level window the palette of its appearance, now and after every change. Every
    // window that sets no palette of its own gets it when it is first polished.
    void attachWindow(QWidget* window);
    // A text field drawn straight on what lies behind it, its text in the window's palette. (A
    // style sheet would do the same but fix the field's palette when it is polished.)
    static void makeFieldTransparent(QWidget* field);
    // Gives one window an appearance of its own, or returns it to the application's.
    void setWindowAppearance(QWidget* window, std::optional<Appearance> appearance);

Q_SIGNALS:
    void appearanceChanged(quillmere::Appearance appearance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMTheme();
    void recompute();
    void applyPalette(QWidget* window);
    void watchPortal();
    void takePortalValue(const QVariant& value);
    Q_SLOT void portalSettingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value);

    Appearance appearance_ = Appearance::light;
    std::optional<Appearance> forced_;
    std::optional<uint> portalScheme_;
    QList<QPointer<QWidget>> windows_;
};

} // namespace quillmere
