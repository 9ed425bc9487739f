#pragma once

// Walks a shown window and reports what a reader would meet as broken: text cut by its own
// size or by what holds it, text whose colour is too close to what lies behind it, text
// smaller than the smallest readable size, controls that lie over each other or over a text,
// and a control that shows no mark when the keyboard focus reaches it.

#include "ui/design/QMColor.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillmere::test {

// A widget that shortens its text on purpose (with an ellipsis, or by fading it out) sets this
// property to true; the audit then does not ask it for its whole text.
inline constexpr char elidedOnPurpose[] = "qmElided";

// Records the text runs painted on it, as a paint engine sees them: where each lies on the
// device, the pen it was drawn with and the clip it was drawn in. Everything else painted is
// dropped.
class PaintedTexts : public QPaintDevice
{
public:
    struct Run
    {
        QString text;
        QRectF box;  // on the device
        QRectF clip; // on the device: where the painter let it show
        QRectF area; // on the device: the widget's own
        QColor pen;
        QFont font;
    };

    explicit PaintedTexts(QSize size) : size_(size), metrics_(1, 1, QImage::Format_ARGB32) {}
    ~PaintedTexts() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }
    const QList<Run>& runs() const { return engine_.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDevicePixelRatio:
            return 1;
        default: // resolution and depth as an image's, so fonts come out the same size
            return metricOf(metrics_, metric);
        }
    }

private:
    // QPaintDevice::metric is protected: asked through a subclass.
    struct MetricReader : QImage
    {
        using QImage::metric;
    };
    static int metricOf(const QImage& image, PaintDeviceMetric metric)
    {
        return static_cast<const MetricReader&>(image).metric(metric);
    }

    struct Engine : QPaintEngine
    {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        void updateState(const QPaintEngineState&) override {}
        using QPaintEngine::drawPolygon;
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override
        {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QPainter* p = painter();
            const QTransform toDevice = p->deviceTransform();
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(),
                             item.ascent() + item.descent());
            const QRectF everywhere(-1e6, -1e6, 2e6, 2e6);
            const QRectF clip =
                p->hasClipping() ? toDevice.mapRect(p->clipBoundingRect()) : everywhere;
            const QRectF area =
                systemClip().isEmpty() ? everywhere : QRectF(systemClip().boundingRect());
            runs.append(
                {item.text(), toDevice.mapRect(box), clip, area, p->pen().color(), item.font()});
        }
        QList<Run> runs;
    };

    QSize size_;
    QImage metrics_;
    mutable Engine engine_;
};

class LayoutAudit
{
public:
    // Relative luminance and contrast ratio as the accessibility guidelines define them.
    static double luminance(const QColor& color)
    {
        const auto channel = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    }
    static double contrast(const QColor& a, const QColor& b)
    {
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // A readable name for failures: class, object name (or the nearest named ancestor's) and
    // the start of its text.
    static QString describe(const QWidget* widget)
    {
        QString name = widget->objectName();
        for (const QWidget* w = widget->parentWidget(); name.isEmpty() && w; w = w->parentWidget())
            if (!w->objectName().isEmpty())
                name = QStringLiteral("in ") + w->objectName();
        QString text = textOf(widget).simplified();
        if (text.size() > 48)
            text = text.left(45) + QStringLiteral("...");
        return QStringLiteral("%1 [%2] \"%3\"")
            .arg(QLatin1String(widget->metaObject()->className()), name, text);
    }

    // The text a widget draws itself, or empty.
    static QString textOf(const QWidget* widget)
    {
        if (auto* text = qobject_cast<const QMText*>(widget))
            return text->text();
        if (auto* label = qobject_cast<const QLabel*>(widget))
            return label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            return button->text();
        if (auto* field = qobject_cast<const QLineEdit*>(widget))
            return field->text().isEmpty() ? field->placeholderText() : field->text();
        if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
            return edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText();
        if (auto* edit = qobject_cast<const QTextEdit*>(widget))
            return edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText();
        return {};
    }

    // Something the user acts on.
    static bool isControl(const QWidget* widget)
    {
        return qobject_cast<const QAbstractButton*>(widget) ||
               qobject_cast<const QLineEdit*>(widget) ||
               qobject_cast<const QAbstractSpinBox*>(widget) ||
               qobject_cast<const QComboBox*>(widget) ||
               qobject_cast<const QAbstractSlider*>(widget) ||
               qobject_cast<const QAbstractItemView*>(widget) ||
               qobject_cast<const QPlainTextEdit*>(widget) ||
               qobject_cast<const QTextEdit*>(widget);
    }

    LayoutAudit(QWidget* window, QString screen) : window_(window), screen_(std::move(screen)) {}

    // Every fault found in the window as it is shown now, each naming the screen and widget.
    QStringList run()
    {
        render();
        collect();
        for (const Item& item : items_) {
            if (!textOf(item.widget).isEmpty()) {
                checkCut(item);
                checkContrast(item);
                checkSize(QMFont::pixelsOf(item.widget->font()), QString(), item.widget);
            } else {
                checkPaintedTexts(item);
            }
        }
        checkOverlaps();
        checkFocusRing();
        return failures_;
    }

    // The contrast a focus mark needs against what it lies on.
    static constexpr double ringContrast = 3.0;
    // How far around a control its focus mark is looked for: outside it, and at its own edge.
    static constexpr int ringOutside = 3;
    static constexpr int ringInside = 2;

private:
    // Rendered at three times the size, so that a glyph's stems reach the text's own colour.
    static constexpr int scale = 3;

    struct Item
    {
        QWidget* widget;
        QRect full;    // in the window
        QRect visible; // what the ancestors leave of it
        bool cutByAncestor = false;
        const QWidget* cutter = nullptr;
        // The shortest scroll area viewport it is shown in: a text taller than that can never
        // be read whole.
        const QWidget* viewport = nullptr;
    };

    void fail(const QString& what, const QWidget* widget)
    {
        failures_ << QStringLiteral("%1: %2: %3").arg(screen_, what, describe(widget));
    }

    void render()
    {
        image_ = QImage(window_->size() * scale, QImage::Format_ARGB32);
        image_.setDevicePixelRatio(scale);
        image_.fill(QMTheme::color(window_, QMColor::Token::bg));
        {
            QPainter painter(&image_);
            window_->render(&painter);
        }
        image_.setDevicePixelRatio(1);
    }

    void collect()
    {
        const QList<QWidget*> all = window_->findChildren<QWidget*>();
        for (QWidget* widget : all) {
            if (!widget->isVisibleTo(window_) || widget->isWindow())
                continue;
            Item item{widget, QRect(widget->mapTo(window_, QPoint()), widget->size()), {}};
            item.visible = item.full;
            // A scroll area's viewport shows part of what it holds by design; any other
            // ancestor that leaves part of a widget out cuts it.
            for (const QWidget* w = widget->parentWidget(); w && w != window_;
                 w = w->parentWidget()) {
                const QRect area(w->mapTo(window_, QPoint()), w->size());
                const bool scrolls =
                    qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) &&
                    static_cast<const QAbstractScrollArea*>(w->parentWidget())->viewport() == w;
                if (scrolls && (!item.viewport || w->height() < item.viewport->height()))
                    item.viewport = w;
                if (!scrolls && !area.contains(item.visible) && !item.cutByAncestor) {
                    item.cutByAncestor = true;
                    item.cutter = w;
                }
                item.visible &= area;
            }
            item.visible &= window_->rect();
            if (item.visible.isEmpty())
                continue; // scrolled out of view
            items_ << item;
        }
    }

    void checkCut(const Item& item)
    {
        QWidget* w = item.widget;
        if (w->property(elidedOnPurpose).toBool())
            return;
        if (item.cutByAncestor) {
            fail(QStringLiteral("cut by %1 (%2)")
                     .arg(QLatin1String(item.cutter->metaObject()->className()),
                          item.cutter->objectName()),
                 w);
            return;
        }
        if (item.viewport && w->height() > item.viewport->height() &&
            (qobject_cast<QMText*>(w) || qobject_cast<QLabel*>(w))) {
            fail(QStringLiteral("cut: %1 high in a scroll area %2 high")
                     .arg(w->height())
                     .arg(item.viewport->height()),
                 w);
            return;
        }
        if (auto* field = qobject_cast<QLineEdit*>(w);
            field && !field->hasFocus() && !field->text().isEmpty() &&
            field->cursorPosition() != 0 &&
            field->fontMetrics().horizontalAdvance(field->text()) > field->width()) {
            fail(QStringLiteral("cut: shows the end of its text, not its start"), w);
            return;
        }
        const QSize size = w->size();
        QSize needed;
        if (auto* text = qobject_cast<QMText*>(w)) {
            needed = text->wordWrap() ? QSize(text->minimumSizeHint().width(),
                                              text->heightForWidth(size.width()))
                                      : text->sizeHint();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            needed = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                               label->heightForWidth(size.width()))
                                       : label->sizeHint();
        } else if (qobject_cast<QAbstractButton*>(w)) {
            needed = w->minimumSizeHint();
        } else {
            return; // fields scroll their text
        }
        if (size.width() < needed.width() || size.height() < needed.height())
            fail(QStringLiteral("cut: %1x%2 of %3x%4 needed")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(needed.width())
                     .arg(needed.height()),
                 w);
    }

    // The colour that covers most of the rectangle: what the text lies on. A glyph drawn large
    // may cover more than any one shade of a gradient fill: the ink's own colour is left out.
    QColor backgroundIn(const QRect& rect, const std::optional<QColor>& ink = std::nullopt) const
    {
        QHash<QRgb, int> counts;
        QRgb best = 0;
        int most = -1;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (ink && line[x] == ink->rgb())
                    continue;
                const int n = ++counts[line[x]];
                if (n > most) {
                    most = n;
                    best = line[x];
                }
            }
        }
        return QColor::fromRgb(best);
    }

    // The colour in the rectangle furthest from the background: the text's, drawn large.
    QColor inkIn(const QRect& rect, const QColor& background) const
    {
        QColor ink = background;
        double best = 1;
        QHash<QRgb, bool> seen;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (seen.contains(line[x]))
                    continue;
                seen.insert(line[x], true);
                const double c = contrast(QColor::fromRgb(line[x]), background);
                if (c > best) {
                    best = c;
                    ink = QColor::fromRgb(line[x]);
                }
            }
        }
        return ink;
    }

    void checkContrast(const Item& item)
    {
        QWidget* w = item.widget;
        if (!w->isEnabled())
            return; // an inactive control is not held to it
        const QRect rect(item.visible.topLeft() * scale, item.visible.size() * scale);
        QRect inner = rect.intersected(image_.rect());
        // Text fields: the text lies on the field's own fill, inside its frame.
        // Text fields and buttons: the text lies on the control's own fill, inside its frame
        // and rounded corners.
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
            (qobject_cast<QAbstractButton*>(w) && w->height() > 14))
            inner = inner.adjusted(3 * scale, 3 * scale, -3 * scale, -3 * scale);
        if (inner.isEmpty())
            return;
        const QColor background = backgroundIn(inner);
        QColor ink;
        if (auto* text = qobject_cast<QMText*>(w)) {
            ink = QMTheme::color(text, text->colorToken());
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            // Text selected whole is drawn in its own colour on the selection.
            ink =
                field->palette().color(field->text().isEmpty() ? QPalette::PlaceholderText
                                       : field->selectedText() == field->text() && field->hasFocus()
                                           ? QPalette::HighlightedText
                                           : QPalette::Text);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            ink = edit->palette().color(edit->toPlainText().isEmpty() ? QPalette::PlaceholderText
                                                                      : QPalette::Text);
        } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
            ink = edit->palette().color(edit->toPlainText().isEmpty() ? QPalette::PlaceholderText
                                                                      : QPalette::Text);
        } else {
            ink = inkIn(inner, background);
        }
        reportContrast(ink, background, QFontInfo(w->font()).pointSizeF(), QStringLiteral(""), w);
    }

    // `what` names a painted text; empty for the widget's own.
    void reportContrast(const QColor& ink, const QColor& background, double points,
                        const QString& what, const QWidget* w)
    {
        const double needed = points >= 18 ? 3.0 : 4.5;
        const double ratio = contrast(ink, background);
        if (ratio < needed)
            fail(QStringLiteral("%1contrast %2:1 under %3:1 (%4 on %5)")
                     .arg(what.isEmpty() ? what : what + u' ')
                     .arg(ratio, 0, 'f', 2)
                     .arg(needed, 0, 'f', 1)
                     .arg(ink.name(), background.name()),
                 w);
    }

    // Texts a widget paints itself (pills, badges, chips, list rows painted by a delegate): each
    // run must show whole where it is drawn, and read against what lies behind it.
    void checkPaintedTexts(const Item& item)
    {
        QWidget* w = item.widget;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        const bool viewport = area && area->viewport() == w;
        // The text of a text field or editor scrolls in its viewport: its own checks cover it.
        if (!w->isEnabled() || (viewport && !qobject_cast<const QAbstractItemView*>(area)))
            return;
        PaintedTexts painted(window_->size());
        w->render(&painted, w->mapTo(window_, QPoint()), QRegion(), QWidget::RenderFlags());
        for (const PaintedTexts::Run& run : painted.runs()) {
            const QString text = run.text.simplified();
            if (text.isEmpty())
                continue;
            const QString what = QStringLiteral("painted \"%1\"").arg(text);
            // A pixel either way for the rounding of the font's ascent and descent. The rows of
            // a list scroll in its viewport by design: only the clip a row's painter sets counts.
            const QRectF box = run.box.adjusted(1, 1, -1, -1);
            const QRectF shownIn = viewport ? run.clip : run.clip & run.area;
            if (!shownIn.contains(box)) {
                fail(QStringLiteral("%1 cut: %2 of %3 wide, %4 of %5 high")
                         .arg(what)
                         .arg((shownIn & run.box).width(), 0, 'f', 0)
                         .arg(run.box.width(), 0, 'f', 0)
                         .arg((shownIn & run.box).height(), 0, 'f', 0)
                         .arg(run.box.height(), 0, 'f', 0),
                     w);
                continue;
            }
            checkSize(QMFont::pixelsOf(run.font), what, w);
            const QRect onScreen = run.box.toAlignedRect();
            if (!item.visible.contains(onScreen))
                continue; // scrolled out of view: nothing to read against
            const QRect inImage =
                QRect(onScreen.topLeft() * scale, onScreen.size() * scale) & image_.rect();
            const QColor background = backgroundIn(inImage, run.pen);
            const double alpha = run.pen.alphaF();
            const QColor ink = QColor::fromRgbF(
                float(run.pen.redF() * alpha + background.redF() * (1 - alpha)),
                float(run.pen.greenF() * alpha + background.greenF() * (1 - alpha)),
                float(run.pen.blueF() * alpha + background.blueF() * (1 - alpha)));
            reportContrast(ink, background, QFontInfo(run.font).pointSizeF(), what, w);
        }
    }

    // `what` names a painted text; empty for the widget's own.
    void checkSize(double pixels, const QString& what, const QWidget* w)
    {
        if (pixels < QMFont::smallestPixels - 0.01)
            fail(QStringLiteral("%1text %2 px under %3 px")
                     .arg(what.isEmpty() ? what : what + u' ')
                     .arg(pixels, 0, 'f', 1)
                     .arg(QMFont::smallestPixels, 0, 'f', 0),
                 w);
    }

    // The first control of the focus chain that is shown whole takes the keyboard focus as Tab
    // gives it: on each side of it, most of the band along its edge must change to a colour at
    // 3:1 or more from what was there.
    void checkFocusRing()
    {
        QWidget* control = nullptr;
        for (QWidget* w = window_->nextInFocusChain(); w && w != window_;
             w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->window() != window_)
                continue;
            const auto shown = std::find_if(items_.cbegin(), items_.cend(),
                                            [w](const Item& item) { return item.widget == w; });
            if (shown != items_.cend() && shown->visible == shown->full) {
                control = w;
                break;
            }
        }
        if (!control)
            return; // nothing on the screen takes the focus
        QWidget* before = window_->focusWidget();
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_, 2000)) {
            fail(QStringLiteral("focus ring: the window could not be made active"), control);
            return;
        }
        // Made active, the window gives a control the focus: first nothing has it.
        if (QWidget* focused = window_->focusWidget())
            focused->clearFocus();
        QCoreApplication::processEvents();
        const QImage plain = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage ringed = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Kept for a look by eye next to the screen's own picture.
        ringed.save(QStringLiteral(QUILLMERE_BINARY_DIR "/screenshots/audit/") + screen_ +
                    QStringLiteral("-focus.png"));
        control->clearFocus();
        if (before)
            before->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        if (plain.size() != ringed.size())
            return;

        const QRect r(control->mapTo(window_, QPoint()), control->size());
        // Along a side: for each step, whether a pixel across the band is marked.
        const auto marked = [&](const QPoint& p) {
            if (!plain.rect().contains(p))
                return false;
            const QRgb was = plain.pixel(p);
            const QRgb now = ringed.pixel(p);
            return was != now &&
                   contrast(QColor::fromRgb(was), QColor::fromRgb(now)) >= ringContrast;
        };
        struct Side
        {
            const char* name;
            QPoint from;  // first point along the side
            QPoint along; // step along it
            QPoint out;   // step away from the control
            int length;
        };
        const Side sides[] = {
            {"top", r.topLeft(), {1, 0}, {0, -1}, r.width()},
            {"bottom", r.bottomLeft(), {1, 0}, {0, 1}, r.width()},
            {"left", r.topLeft(), {0, 1}, {-1, 0}, r.height()},
            {"right", r.topRight(), {0, 1}, {1, 0}, r.height()},
        };
        for (const Side& side : sides) {
            int seen = 0;
            int hits = 0;
            // The corners are rounded: only the straight part counts.
            for (int i = side.length / 5; i < side.length - side.length / 5; ++i) {
                const QPoint at = side.from + side.along * i;
                if (!plain.rect().contains(at))
                    continue;
                ++seen;
                for (int d = -ringInside; d <= ringOutside; ++d) {
                    if (marked(at + side.out * d)) {
                        ++hits;
                        break;
                    }
                }
            }
            if (seen > 0 && hits * 10 < seen * 8)
                fail(QStringLiteral("focus ring: %1 of %2 px along the %3 side marked at %4:1")
                         .arg(hits)
                         .arg(seen)
                         .arg(QLatin1String(side.name))
                         .arg(ringContrast, 0, 'f', 0),
                     control);
        }
    }

    static bool related(const QWidget* a, const QWidget* b)
    {
        return a->isAncestorOf(b) || b->isAncestorOf(a) || floats(a) || floats(b);
    }

    // A popup that lies over the content by design (a completer's list) covers what is below.
    static bool floats(const QWidget* widget)
    {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (w->property("qmFloatsOverContent").toBool())
                return true;
        }
        return false;
    }

    void checkOverlaps()
    {
        QList<const Item*> controls;
        QList<const Item*> texts;
        for (const Item& item : items_) {
            if (isControl(item.widget) && !qobject_cast<QScrollBar*>(item.widget))
                controls << &item;
            else if (!textOf(item.widget).isEmpty())
                texts << &item;
        }
        for (qsizetype i = 0; i < controls.size(); ++i) {
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                const Item* a = controls[i];
                const Item* b = controls[j];
                if (!related(a->widget, b->widget) && a->visible.intersects(b->visible))
                    fail(QStringLiteral("overlaps %1").arg(describe(b->widget)), a->widget);
            }
            for (const Item* text : texts) {
                const Item* a = controls[i];
                if (!related(a->widget, text->widget) && a->visible.intersects(text->visible))
                    fail(QStringLiteral("covers %1").arg(describe(text->widget)), a->widget);
            }
        }
    }

    QWidget* window_;
    QString screen_;
    QImage image_;
    QList<Item> items_;
    QStringList failures_;
};

} // namespace quillmere::test
