#include "ui/setup/LegalDocumentView.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/setup/LegalDocument.h"
#include "ui/setup/LegalLinksLogic.h"
#include "ui/setup/LocalHTMLView.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace quillmere {

LegalDocumentView::LegalDocumentView(const std::optional<QUrl>& url,
                                     const std::optional<QUrl>& fallback, OpenUrl openUrl,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("legal.document"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* unopened = new QMUnopenedLine(this);
    unopened->setObjectName(QStringLiteral("legal.unopened"));
    unopened->setAlignment(Qt::AlignHCenter);
    const auto open = [unopened, openUrl](const QUrl& target) { unopened->open(openUrl, target); };
    showsPage_ = url && url->isLocalFile() && QFileInfo(url->toLocalFile()).isFile();
    if (showsPage_) {
        layout->addWidget(new LocalHTMLView(*url, open, this), 1);
        // Clear of the sheet's edge.
        unopened->setMargins({QMSpacing::s12, QMSpacing::s8, QMSpacing::s12, QMSpacing::s12});
        layout->addWidget(unopened);
        return;
    }
    layout->setSpacing(QMSpacing::s8);
    layout->addStretch();
    auto* note = new QMText(QString::fromUtf8(LegalLinksLogic::missingDocumentText), this);
    note->setObjectName(QStringLiteral("legal.missing"));
    note->setColorToken(QMColor::Token::textSecondary);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    if (fallback) {
        auto* link =
            new QMButton(QMButtonKind::link,
                         LegalLinksLogic::fallbackLinkTitle(TermsAgreement::webBase()), this);
        link->setObjectName(QStringLiteral("legal.fallbackLink"));
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QPushButton::clicked, this, [target = *fallback, open] { open(target); });
        layout->addWidget(link, 0, Qt::AlignHCenter);
    }
    unopened->setMargins({QMSpacing::s12, 0, QMSpacing::s12, 0});
    layout->addWidget(unopened);
    layout->addStretch();
}

} // namespace quillmere
