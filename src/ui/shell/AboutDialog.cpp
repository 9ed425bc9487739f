#include "ui/shell/AboutDialog.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/setup/AppInfo.h"
#include "ui/setup/LegalDocument.h"
#include "ui/setup/LegalLinks.h"
#include "ui/setup/SetupServices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

AboutDialog::AboutDialog(AppServices desktop, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Quillmere"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QMTheme::instance().attachWindow(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s16);
    column->setSpacing(QMSpacing::s8);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("about.icon"));
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = new QMText(QStringLiteral("Quillmere"), this);
    name->setObjectName(QStringLiteral("about.name"));
    name->setFont(QMFont::font(QMFont::Token::title));
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = new QMText(versionText(), this);
    version->setObjectName(QStringLiteral("about.version"));
    version->setFont(QMFont::font(QMFont::Token::body));
    version->setColorToken(QMColor::Token::textSecondary);
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addSpacing(QMSpacing::s8);

    // The pages are bundled with the application; "Save a copy" belongs to the agreement.
    auto* links = new LegalLinks(TermsAgreement::allDocuments(), {}, false,
                                 SetupServices::production(std::move(desktop)), this);
    column->addWidget(links, 0, Qt::AlignHCenter);
    column->addSpacing(QMSpacing::s8);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QMButton(QMButtonKind::primary, tr("Close"), this);
    close->setObjectName(QStringLiteral("about.close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

QString AboutDialog::versionText()
{
    return tr("Version %1").arg(AppInfo::shortVersion());
}

} // namespace quillmere
