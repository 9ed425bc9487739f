#include "ui/setup/LegalLinks.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/setup/LegalDocumentSheet.h"
#include "ui/setup/LegalLinksLogic.h"

#include <QHBoxLayout>

namespace quillmere {

namespace {

QMButton* linkButton(const QString& title, const QString& name, QWidget* parent)
{
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* button = new QMButton(QMButtonKind::link, escaped, parent);
    button->setObjectName(name);
    button->setFont(QMFont::font(QMFont::Token::body));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

LegalLinks::LegalLinks(QList<TermsAgreement::Document> documents, QList<LegalExtraLink> extras,
                       bool showSaveCopy, SetupServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("legalLinks"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(QMSpacing::s12);
    for (TermsAgreement::Document document : documents) {
        auto* link =
            linkButton(TermsAgreement::title(document),
                       QStringLiteral("legalLinks.") + TermsAgreement::rawValue(document), this);
        connect(link, &QPushButton::clicked, this, [this, document] { showDocument(document); });
        row->addWidget(link);
    }
    for (int i = 0; i < extras.size(); ++i) {
        auto* link =
            linkButton(extras[i].label, QStringLiteral("legalLinks.extra.%1").arg(i), this);
        connect(link, &QPushButton::clicked, this, [this, url = extras[i].url] { showExtra(url); });
        row->addWidget(link);
    }
    if (showSaveCopy) {
        auto* save = linkButton(QString::fromUtf8(LegalLinksLogic::saveCopyTitle),
                                QStringLiteral("legalLinks.saveCopy"), this);
        connect(save, &QPushButton::clicked, this,
                [this] { TermsAgreement::saveCopy(services_.desktop); });
        row->addWidget(save);
    }
    row->addStretch();
}

LegalLinks::~LegalLinks()
{
    // The sheets are windows of their own; they go with the row that opened them.
    delete documentSheet_;
    delete extraSheet_;
}

void LegalLinks::showDocument(TermsAgreement::Document document)
{
    if (open_)
        return;
    open_ = document;
    // Built afresh each time, so a document added or removed meanwhile shows as it is now.
    auto* sheet = new LegalDocumentSheet(
        TermsAgreement::title(document), TermsAgreement::bundledURL(document),
        TermsAgreement::webURL(document), services_.desktop.openUrl, window());
    sheet->setObjectName(QStringLiteral("legalLinks.documentSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { open_.reset(); });
    documentSheet_ = sheet;
    sheet->open();
}

void LegalLinks::showExtra(const QUrl& url)
{
    if (openURL_)
        return;
    openURL_ = url;
    auto* sheet = new LegalDocumentSheet(QString::fromUtf8(LegalLinksLogic::previousTermsTitle),
                                         url, std::nullopt, services_.desktop.openUrl, window());
    sheet->setObjectName(QStringLiteral("legalLinks.extraSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { openURL_.reset(); });
    extraSheet_ = sheet;
    sheet->open();
}

} // namespace quillmere
