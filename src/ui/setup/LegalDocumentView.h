#pragma once

#include "ui/design/QMUnopenedLine.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillmere {

// A legal document's page, or, when its file is missing, a note with an optional link to the
// copy on the web. Which of the two is decided once, when the view is built. A line at its foot
// says when nothing on this computer opened a link.
class LegalDocumentView : public QWidget
{
    Q_OBJECT
public:
    using OpenUrl = QMUnopenedLine::Opener;

    // `openUrl` takes the web copy and the page's links to other places.
    LegalDocumentView(const std::optional<QUrl>& url, const std::optional<QUrl>& fallback,
                      OpenUrl openUrl, QWidget* parent = nullptr);

    // Whether the page is shown (rather than the note).
    bool showsPage() const { return showsPage_; }

private:
    bool showsPage_ = false;
};

} // namespace quillmere
