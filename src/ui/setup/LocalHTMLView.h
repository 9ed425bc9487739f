#pragma once

#include <QDir>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace quillmere {

// A local HTML page and the pages beside it. It reads nothing outside the first page's folder;
// links to other places open on the desktop, and the view stays on its page.
class LocalHTMLView : public QTextBrowser
{
    Q_OBJECT
public:
    using OpenUrl = std::function<void(const QUrl&)>;

    // Loads `url` once, through the same rule as every link; `openUrl` takes the links that
    // leave the page's folder for the desktop.
    LocalHTMLView(const QUrl& url, OpenUrl openUrl, QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // Follows a link as a click on it would.
    void navigate(const QUrl& url);

private:
    void applyColours();

    QDir folder_;
    OpenUrl openUrl_;
};

} // namespace quillmere
