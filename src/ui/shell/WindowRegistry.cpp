#include "ui/shell/WindowRegistry.h"

#include "ui/design/QMTheme.h"
#include "ui/shell/WindowIds.h"

#include <QLayout>
#include <QVBoxLayout>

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
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (spec->defaultSize.isEmpty()) {
        // The window takes the size its content asks for.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        // The layout keeps the window at least the content's minimum size.
        layout->activate();
        window->resize(spec->defaultSize.expandedTo(window->minimumSizeHint()));
    }
    return window;
}

void WindowRegistry::closeAll()
{
    for (const QPointer<QWidget>& window : std::as_const(windows_))
        if (window)
            delete window.data();
    windows_.clear();
}

} // namespace quillmere
