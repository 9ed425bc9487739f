#include "ui/setup/LegalDocumentSheet.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/setup/LegalDocumentView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

LegalDocumentSheet::LegalDocumentSheet(const QString& title, const std::optional<QUrl>& url,
                                       const std::optional<QUrl>& fallback,
                                       QMUnopenedLine::Opener openUrl, QWidget* parent)
    : QDialog(parent), title_(title),
      document_(new LegalDocumentView(url, fallback, std::move(openUrl), this))
{
    setObjectName(QStringLiteral("legal.sheet"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(680, 620);
    QMTheme::instance().attachWindow(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(QMSpacing::s12, QMSpacing::s12, QMSpacing::s12, QMSpacing::s12);
    auto* heading = new QMText(title, this);
    heading->setObjectName(QStringLiteral("legal.sheet.title"));
    heading->setFont(QMFont::font(QMFont::Token::bodyMedium));
    header->addWidget(heading);
    header->addStretch();
    auto* done = new QMButton(QMButtonKind::primary, tr("Done"), this);
    done->setObjectName(QStringLiteral("legal.sheet.done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(document_, 1);
}

} // namespace quillmere
