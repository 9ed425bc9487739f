#include "ui/setup/LocalHTMLView.h"

#include "ui/design/QMTheme.h"
#include "ui/setup/LegalLinksLogic.h"

#include <QFileInfo>

namespace quillmere {

using LegalLinksLogic::NavDecision;

LocalHTMLView::LocalHTMLView(const QUrl& url, OpenUrl openUrl, QWidget* parent)
    : QTextBrowser(parent), folder_(QFileInfo(url.toLocalFile()).absolutePath()),
      openUrl_(std::move(openUrl))
{
    setObjectName(QStringLiteral("legal.page"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &LocalHTMLView::navigate);
    applyColours();
    navigate(url);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] {
        applyColours();
        if (!source().isEmpty())
            reload();
    });
}

void LocalHTMLView::applyColours()
{
    // The pages' own style sheet sets no colours: a fixed blue link or grey note would fade
    // into one of the two looks. Read before the page's sheet, these rules fill the gap.
    document()->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; } .meta, .note { color: %2; }")
            .arg(QMTheme::color(this, QMColor::Token::accent).name(),
                 QMTheme::color(this, QMColor::Token::textMuted).name()));
}

void LocalHTMLView::navigate(const QUrl& url)
{
    switch (LegalLinksLogic::navigationPolicy(url, folder_)) {
    case NavDecision::allow:
        if (url.scheme() == QLatin1String("about"))
            clear();
        else
            setSource(url);
        return;
    case NavDecision::cancel:
        return;
    case NavDecision::openExternally:
        if (openUrl_)
            openUrl_(url);
        return;
    }
}

QVariant LocalHTMLView::loadResource(int type, const QUrl& name)
{
    // Pages, style sheets and images load only from inside the documents' folder.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!url.isLocalFile() || !LegalLinksLogic::isInsideFolder(url.toLocalFile(), folder_))
        return {};
    return QTextBrowser::loadResource(type, url);
}

} // namespace quillmere
