#pragma once

// Showing a screen in a test under the offscreen platform.

#include "support/Children.h"
#include "support/TestEnvironment.h"
#include "ui/design/QMTheme.h"

#include <QLocale>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace quillmere::test {

// A window to show one screen in, as the app's window holds it, and look-ups of its widgets.
class ScreenFixture
{
public:
    explicit ScreenFixture(QSize screenSize) : screenSize_(screenSize) {}

    // Shows `screen` in a window of the given size (the fixture's own by default), laid out and
    // painted.
    void show(QWidget* screen) { show(screen, screenSize_); }
    void show(QWidget* screen, QSize size)
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        QMTheme::instance().attachWindow(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->resize(size);
        window->show();
        settle();
    }

    static void settle() { test::settle(); }

    // Dates and colours are checked word for word: one zone, one locale and one look per run.
    static void fixSuiteSettings()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QMTheme::install();
        QMTheme::instance().setForcedAppearance(Appearance::light);
    }

    // The shown window's child of that object name, and whether it is visible.
    template <typename T> T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    bool shown(const QString& name) const
    {
        auto* widget = child<QWidget>(name);
        return widget && widget->isVisible();
    }

    std::unique_ptr<QWidget> window;

private:
    QSize screenSize_;
};

} // namespace quillmere::test
