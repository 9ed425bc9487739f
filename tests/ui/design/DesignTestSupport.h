#pragma once

#include "support/Screenshot.h"
#include "ui/design/QMColor.h"
#include "ui/design/QMTheme.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillmere::test {

// A window in the tokens' palette that holds the widget under test, drawn in one appearance.
class DesignHost
{
public:
    explicit DesignHost(Appearance appearance, int width = 360)
    {
        QMTheme::install();
        QMTheme::instance().setForcedAppearance(appearance);
        window.setAutoFillBackground(true);
        QMTheme::instance().attachWindow(&window);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        window.resize(width, 10);
    }

    template <typename W> W* add(W* widget, Qt::Alignment alignment = {})
    {
        layout->addWidget(widget, 0, alignment);
        return widget;
    }

    // Shows the window at its width and the height its content needs there.
    void show()
    {
        const int width = window.width();
        window.show();
        layout->activate();
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalSizeHint().height();
        window.resize(width, height);
        layout->activate();
    }

    QWidget window;
    QVBoxLayout* layout;
};

inline const char* appearanceName(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

inline QColor token(QMColor::Token token, Appearance appearance)
{
    return QMColor::resolve(token, appearance);
}

// The fill of a control whose label is white.
inline QColor underWhite(QMColor::Token token, Appearance appearance)
{
    return QMColor::underWhiteLabel(QMColor::resolve(token, appearance));
}

// `over` drawn at `opacity` on an opaque `under`.
inline QColor blend(const QColor& over, double opacity, const QColor& under)
{
    const double a = over.alphaF() * opacity;
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected,
                                       int tolerance = 2)
{
    const bool ok = std::abs(actual.red() - expected.red()) <= tolerance &&
                    std::abs(actual.green() - expected.green()) <= tolerance &&
                    std::abs(actual.blue() - expected.blue()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

// Pixels sit at whole coordinates: a widget's middle row is height() / 2, rounded down.
inline QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The contrast ratio of two colours, as the accessibility guidelines define it.
inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QImage grabImage(QWidget* widget)
{
    return widget->grab().toImage();
}

// Counts the paint events each watched widget receives, and the area they cover.
class PaintCounter : public QObject
{
public:
    QHash<QObject*, int> paints;
    QHash<QObject*, QRegion> areas;
    void watch(QWidget* w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            areas[watched] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

} // namespace quillmere::test
