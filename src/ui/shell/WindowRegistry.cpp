#include "ui/shell/WindowRegistry.h"

#include "ui/design/QMTheme.h"
#include "ui/shell/WindowIds.h"
#include "ui/shell/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace quillmere {

namespace {

struct WindowSpec
{
    const char* identifier;
    const char* title;
    QSize defaultSize; // empty: the content's own size, which the window follows
};

const WindowSpec specs[] = {
    {WindowIds::livePanel, "Quillmere Live", {280, 560}},
    {WindowIds::salesPack, "Sales Pack", {}},
    {WindowIds::audioTest, "Test Audio", {560, 620}},
    {WindowIds::callLanguages, "Call Languages", {}},
    {WindowIds::globalAsk, "Ask Quillmere", {420, 480}},
};

const WindowSpec* specOf(const QString& identifier)
{
    for (const WindowSpec& spec : specs)
        if (identifier == QLatin1String(spec.identifier))
            return &spec;
    return nullptr;
}

} // namespace

WindowRegistry::WindowRegistry(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

WindowRegistry::~WindowRegistry()
{
    closeAll();
}

OpenWindow WindowRegistry::opener()
{
    return [registry = QPointer<WindowRegistry>(this)](const QString& identifier) {
        if (registry)
            registry->open(identifier);
    };
}

QWidget* WindowRegistry::window(const QString& identifier) const
{
    return windows_.value(identifier);
}

QWidget* WindowRegistry::open(const QString& identifier)
{
    QWidget* window = windows_.value(identifier);
    if (!window) {
        window = create(identifier);
        if (!window)
            return nullptr;
        windows_.insert(identifier, window);
        // The live panel floats beside the call, free of the main window.
        const bool overMainWindow = identifier != QLatin1String(WindowIds::livePanel);
        if (overMainWindow)
            attachToMainWindow(window);
        if (!WindowPlacement::restore(window, identifier) && overMainWindow)
            centreOverMainWindow(window);
        window->installEventFilter(this);
        window->show();
    } else {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* WindowRegistry::create(const QString& identifier)
{
    const WindowSpec* spec = specOf(identifier);
    if (!spec)
        return nullptr;
    QWidget* content = nullptr;
    if (identifier == QLatin1String(WindowIds::livePanel))
        content = ScreenFactory::livePanel(model_, opener());
    else if (identifier == QLatin1String(WindowIds::salesPack))
        content = ScreenFactory::salesPackWindow(model_);
    else if (identifier == QLatin1String(WindowIds::audioTest))
        content = ScreenFactory::audioTestWindow(model_);
    else if (identifier == QLatin1String(WindowIds::callLanguages))
        content = ScreenFactory::callLanguages({}); // built without the model, saves only
    else
        content = ScreenFactory::askWindow(model_);

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("window.") + identifier);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromUtf8(spec->title));
    window->setAutoFillBackground(true);
    QMTheme::instance().attachWindow(window);
    // The settings windows and the ask window close from the keyboard as a desktop's
    // secondary windows do. The ask window's content closes on Escape itself; the live panel
    // guards a recording and closes only through its own controls.
    if (identifier != QLatin1String(WindowIds::livePanel)) {
        QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
        if (identifier != QLatin1String(WindowIds::globalAsk))
            keys << QKeySequence(Qt::Key_Escape);
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, window, window, &QWidget::close);
            shortcut->setObjectName(QStringLiteral("closeWindow.") + key.toString());
        }
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (spec->defaultSize.isEmpty()) {
        // The window takes the size its content asks for.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        // The layout keeps the window at least the content's minimum size.
        layout->activate();
        QSize size = spec->defaultSize.expandedTo(window->minimumSizeHint());
        // Taller fonts than the design's may need more height at the default width: open as
        // tall as the content needs there, within the screen.
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width())
                                                       : layout->totalSizeHint().height();
        if (const QScreen* screen = QApplication::primaryScreen())
            size.setHeight(
                std::max(size.height(), std::min(needed, screen->availableGeometry().height())));
        window->resize(size);
    }
    return window;
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden on closing (and on minimizing): where it is now is where it reopens.
    if (event->type() == QEvent::Hide)
        rememberPlace(qobject_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void WindowRegistry::rememberPlace(QWidget* window) const
{
    if (!window)
        return;
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it.value() == window)
            WindowPlacement::save(window, it.key());
}

void WindowRegistry::attachToMainWindow(QWidget* window) const
{
    if (!mainWindow_ || !mainWindow_->isVisible())
        return;
    window->winId(); // the native window, to name its transient parent before it is shown
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(mainWindow_->windowHandle());
}

void WindowRegistry::centreOverMainWindow(QWidget* window) const
{
    if (!mainWindow_ || !mainWindow_->isVisible())
        return;
    if (QLayout* layout = window->layout())
        layout->activate();
    const QSize size =
        window->layout() && window->layout()->sizeConstraint() == QLayout::SetFixedSize
            ? window->layout()->totalSizeHint()
            : window->size();
    QRect frame(QPoint(), size);
    frame.moveCenter(mainWindow_->frameGeometry().center());
    window->move(frame.topLeft());
}

void WindowRegistry::closeAll()
{
    for (const QPointer<QWidget>& window : std::as_const(windows_))
        if (window) {
            window->removeEventFilter(this);
            if (window->isVisible())
                rememberPlace(window);
            delete window.data();
        }
    windows_.clear();
}

} // namespace quillmere
