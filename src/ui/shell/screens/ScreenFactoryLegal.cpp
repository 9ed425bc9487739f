#include "ui/setup/LegalDocument.h"
#include "ui/setup/LegalDocumentView.h"
#include "ui/setup/SetupServices.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::legalDocument(const QString& document)
{
    const auto known = TermsAgreement::documentFromRawValue(document);
    const auto openUrl = SetupServices::production().openUrl;
    if (!known)
        return new LegalDocumentView(std::nullopt, std::nullopt, openUrl);
    return new LegalDocumentView(TermsAgreement::bundledURL(*known), TermsAgreement::webURL(*known),
                                 openUrl);
}

} // namespace quillmere
