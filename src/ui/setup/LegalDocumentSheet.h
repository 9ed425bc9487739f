#pragma once

#include "ui/design/QMUnopenedLine.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmere {

class LegalDocumentView;

// A legal document in a sheet of its own: its title, "Done", and the document below.
class LegalDocumentSheet : public QDialog
{
    Q_OBJECT
public:
    LegalDocumentSheet(const QString& title, const std::optional<QUrl>& url,
                       const std::optional<QUrl>& fallback, QMUnopenedLine::Opener openUrl,
                       QWidget* parent = nullptr);

    QString title() const { return title_; }

private:
    QString title_;
    LegalDocumentView* document_;
};

} // namespace quillmere
