#include "ui/sales/FollowUpDraftSheet.h"

#include "ui/design/QMColor.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/sales/SalesLogic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QMText* sheetText(const char* words, QMFont::Token font, QMColor::Token color, QWidget* parent)
{
    auto* text = new QMText(QString::fromUtf8(words), parent);
    text->setFont(QMFont::font(font));
    text->setColorToken(color);
    text->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    return text;
}

// Button titles go through QPushButton's mnemonic rules.
QPushButton* button(const char* words, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(words), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

FollowUpDraftSheet::FollowUpDraftSheet(std::optional<QString> text, std::optional<QString> to,
                                       QString subject, OpenUrl openUrl, QWidget* parent)
    : QDialog(parent), text_(std::move(text)), to_(std::move(to)), subject_(std::move(subject)),
      openUrl_(std::move(openUrl))
{
    setObjectName(QStringLiteral("followUpSheet"));
    setWindowTitle(QString::fromUtf8(SalesLogic::sheetTitle));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    layout->setSpacing(QMSpacing::s12);

    auto* title =
        sheetText(SalesLogic::sheetTitle, QMFont::Token::section, QMColor::Token::text, this);
    title->setObjectName(QStringLiteral("followUp.title"));
    layout->addWidget(title);

    if (!text_) {
        auto* failure = sheetText(SalesLogic::draftFailed, QMFont::Token::body,
                                  QMColor::Token::textSecondary, this);
        failure->setObjectName(QStringLiteral("followUp.failure"));
        layout->addWidget(failure);
    } else {
        auto* note = sheetText(SalesLogic::draftNote, QMFont::Token::caption,
                               QMColor::Token::textMuted, this);
        note->setObjectName(QStringLiteral("followUp.note"));
        layout->addWidget(note);
        editor_ = new QPlainTextEdit(this);
        editor_->setObjectName(QStringLiteral("followUp.editor"));
        editor_->setFont(QMFont::system(13));
        editor_->setMinimumHeight(220);
        editor_->setTabChangesFocus(true);
        applyEditorStyle();
        connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this,
                &FollowUpDraftSheet::applyEditorStyle);
        layout->addWidget(editor_, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(QMSpacing::s8);
    buttons->addStretch(1);
    auto* close = button(SalesLogic::closeText, "followUp.close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    auto* copy = button(SalesLogic::copyText, "followUp.copy", this);
    connect(copy, &QPushButton::clicked, this, &FollowUpDraftSheet::copy);
    buttons->addWidget(copy);
    openInMail_ = button(SalesLogic::openInMailText, "followUp.openInMail", this);
    // Return opens the mail (the editor keeps Return for its line breaks while it has focus).
    openInMail_->setDefault(true);
    connect(openInMail_, &QPushButton::clicked, this, &FollowUpDraftSheet::openInMail);
    buttons->addWidget(openInMail_);
    copy->setVisible(text_.has_value());
    openInMail_->setVisible(text_.has_value());
    layout->addLayout(buttons);
    unopened_ = sheetText(SalesLogic::noMailProgram, QMFont::Token::caption,
                          QMColor::Token::textSecondary, this);
    unopened_->setObjectName(QStringLiteral("followUp.unopened"));
    unopened_->hide();
    layout->addWidget(unopened_, 0, Qt::AlignRight);
}

QString FollowUpDraftSheet::edited() const
{
    return editor_ ? editor_->toPlainText() : QString();
}

void FollowUpDraftSheet::copy()
{
    if (!text_)
        return;
    // setText replaces whatever the clipboard held, also with an empty text.
    QGuiApplication::clipboard()->setText(edited());
}

void FollowUpDraftSheet::openInMail()
{
    if (!text_)
        return;
    const QUrl url = SalesLogic::mailtoUrl(to_, subject_, edited());
    if (!url.isValid() || !openUrl_)
        return;
    unopened_->hide();
    openUrl_(url, [sheet = QPointer<FollowUpDraftSheet>(this)] {
        if (sheet)
            sheet->unopened_->show();
    });
}

void FollowUpDraftSheet::showEvent(QShowEvent* event)
{
    // Every showing starts from the draft as written.
    if (editor_ && !event->spontaneous()) {
        editor_->setPlainText(text_.value_or(QString()));
        unopened_->hide();
        openInMail_->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

void FollowUpDraftSheet::applyEditorStyle()
{
    if (!editor_)
        return;
    const auto hex = [this](QMColor::Token token) {
        return QMTheme::color(this, token).name(QColor::HexArgb);
    };
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; "
                                          "border: 1px solid %3; border-radius: %4px; "
                                          "padding: 6px; }")
                               .arg(hex(QMColor::Token::surface), hex(QMColor::Token::text),
                                    hex(QMColor::Token::border))
                               .arg(QMRadius::control));
}

} // namespace quillmere
