#include "ui/setup/UpdatedTermsView.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/setup/DefaultAction.h"
#include "ui/setup/LegalLinks.h"
#include "ui/setup/LegalLinksLogic.h"
#include "ui/setup/TermsAgreement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr char whatChanges[] =
    "What changes: We have added terms covering optional features and future paid plans, and "
    "clarified how free, preview and paid features are offered. A free version or preview never "
    "becomes a paid subscription without your separate purchase authorization. Optional cloud AI "
    "and usage summaries require separate choices, and sending a problem example requires your "
    "review and submission each time. Additional feature terms apply only when you activate or "
    "purchase the relevant feature. Cloud AI, usage summaries, problem-example sharing and paid "
    "plans are not available in version 0.5.0. Accepting these Terms does not activate them or "
    "authorize a payment.";
constexpr char effective[] =
    "Effective October 19, 2026. Optional usage summaries, cloud AI and example sharing still "
    "require their separate choices. You can open existing content without accepting the "
    "updated Terms.";
constexpr char agreeLabel[] = "I agree to the updated Terms and acknowledge the Privacy Notice.";

QMText* paragraph(const char* text, QWidget* parent)
{
    auto* label = new QMText(QString::fromUtf8(text), parent);
    label->setFont(QMFont::font(QMFont::Token::body));
    label->setColorToken(QMColor::Token::textSecondary);
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

} // namespace

UpdatedTermsView::UpdatedTermsView(SetupServices services, std::function<void()> onAgree,
                                   std::function<void()> onOpenExisting, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), onAgree_(std::move(onAgree)),
      onOpenExisting_(std::move(onOpenExisting))
{
    setObjectName(QStringLiteral("updatedTerms"));
    setAutoFillBackground(true);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("updatedTerms.column"));
    column->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    layout->setSpacing(QMSpacing::s16);

    auto* title = new QMText(tr("Review updated Terms"), column);
    title->setObjectName(QStringLiteral("updatedTerms.title"));
    title->setFont(QMFont::font(QMFont::Token::title));
    layout->addWidget(title);
    layout->addWidget(paragraph(whatChanges, column));
    layout->addWidget(paragraph(effective, column));

    // The terms accepted before, when this build still carries them.
    QList<LegalExtraLink> extras;
    if (const auto previous = TermsAgreement::previousTermsURL())
        extras.append({QString::fromUtf8(LegalLinksLogic::previousTermsLabel), *previous});
    links_ = new LegalLinks(TermsAgreement::allDocuments(), extras, true, services_, column);
    layout->addWidget(links_);

    agreeBox_ = new QCheckBox(QString::fromUtf8(agreeLabel), column);
    agreeBox_->setObjectName(QStringLiteral("updatedTerms.agreeBox"));
    agreeBox_->setFont(QMFont::font(QMFont::Token::bodyMedium));
    connect(agreeBox_, &QCheckBox::toggled, this, [this](bool on) {
        agreed_ = on;
        refresh();
    });
    layout->addWidget(agreeBox_);

    auto* buttons = new QHBoxLayout;
    auto* quit = new QMButton(QMButtonKind::outline, tr("Quit"), column);
    quit->setObjectName(QStringLiteral("updatedTerms.quit"));
    connect(quit, &QPushButton::clicked, this, [this] {
        if (services_.desktop.quit)
            services_.desktop.quit();
    });
    auto* openExisting = new QMButton(QMButtonKind::outline, tr("Open existing content"), column);
    openExisting->setObjectName(QStringLiteral("updatedTerms.openExisting"));
    connect(openExisting, &QPushButton::clicked, this, [this] {
        if (onOpenExisting_)
            onOpenExisting_();
    });
    agreeButton_ = new QMButton(QMButtonKind::primary, tr("Agree and continue"), column);
    agreeButton_->setObjectName(QStringLiteral("updatedTerms.agree"));
    connect(agreeButton_, &QPushButton::clicked, this, &UpdatedTermsView::agree);
    buttons->addWidget(quit);
    buttons->addWidget(openExisting);
    buttons->addStretch();
    buttons->addWidget(agreeButton_);
    layout->addLayout(buttons);

    // Centred both ways; the row hands the column its width before its wrapped text is measured.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    DefaultAction::install(this, [this] { return agreeButton_; });
    refresh();
}

void UpdatedTermsView::refresh()
{
    agreeButton_->setEnabled(agreed_);
}

void UpdatedTermsView::agree()
{
    if (!agreed_)
        return;
    if (services_.desktop.now)
        TermsAgreement::accept(QString::fromUtf8(TermsAgreement::updatedTermsAction),
                               services_.desktop.now());
    else
        TermsAgreement::accept(QString::fromUtf8(TermsAgreement::updatedTermsAction));
    if (onAgree_)
        onAgree_();
}

} // namespace quillmere
