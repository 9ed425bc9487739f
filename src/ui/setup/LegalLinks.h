#pragma once

#include "ui/setup/LegalDocument.h"
#include "ui/setup/LegalDocumentSheet.h"
#include "ui/setup/SetupServices.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace quillmere {

// A link to a local page beyond the documents (the terms accepted before).
struct LegalExtraLink
{
    QString label;
    QUrl url;
};

// A row of links: one per document, one per extra page, then "Save a copy". A link opens its
// page in a sheet; closing the sheet, however, lets the same link open it again.
class LegalLinks : public QWidget
{
    Q_OBJECT
public:
    LegalLinks(QList<TermsAgreement::Document> documents, QList<LegalExtraLink> extras,
               bool showSaveCopy, SetupServices services, QWidget* parent = nullptr);
    ~LegalLinks() override;

    // The document or extra page whose sheet is open.
    std::optional<TermsAgreement::Document> openDocument() const { return open_; }
    std::optional<QUrl> openURL() const { return openURL_; }

private:
    void showDocument(TermsAgreement::Document document);
    void showExtra(const QUrl& url);

    SetupServices services_;
    std::optional<TermsAgreement::Document> open_;
    std::optional<QUrl> openURL_;
    QPointer<LegalDocumentSheet> documentSheet_;
    QPointer<LegalDocumentSheet> extraSheet_;
};

} // namespace quillmere
