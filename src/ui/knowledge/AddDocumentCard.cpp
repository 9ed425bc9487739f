/*
 * Builds the form for adding a document and keeps its two text fields in step with the document
 * library. Typing flows from the fields to the library, and the library's change signals flow back
 * through the follow methods, which write to a field only when its text differs. File choices and
 * drops are passed on as signals for the owner to handle, while pasted text is ingested by the
 * library directly. The buttons follow the library's ingesting state, and the field colours are
 * rebuilt when the appearance changes.
 */
#include "ui/knowledge/AddDocumentCard.h"

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/knowledge/DropZone.h"
#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quillmere {

namespace L = KnowledgeBaseLogic;

// The model is kept by reference and used by the slots below, so it must outlive the card.
AddDocumentCard::AddDocumentCard(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("kbAddDocument"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QMSpacing::s8);
    column->addWidget(
        new QMLabel(QString::fromUtf8(L::addDocumentLabel), QMColor::Token::textMuted, this));

    dropZone_ = new DropZone(this);
    column->addWidget(dropZone_);
    connect(dropZone_, &DropZone::dropped, this, &AddDocumentCard::filesDropped);

    auto* chooseRow = new QHBoxLayout;
    chooseRow->setSpacing(8);
    chooseFile_ = new QMButton(QMButtonKind::outline, QString::fromUtf8(L::chooseFileText), this);
    chooseFile_->setObjectName(QStringLiteral("kbChooseFile"));
    chooseFile_->setTint(QMColor::Token::text);
    chooseRow->addWidget(chooseFile_, 0, Qt::AlignVCenter);
    auto* caption = new QMText(QString::fromUtf8(L::chooseFileCaption), this);
    caption->setFont(QMFont::system(11));
    caption->setColorToken(QMColor::Token::textMuted);
    chooseRow->addWidget(caption, 0, Qt::AlignVCenter);
    chooseRow->addStretch(1);
    column->addLayout(chooseRow);
    connect(chooseFile_, &QPushButton::clicked, this, &AddDocumentCard::chooseFileRequested);

    column->addWidget(
        new QMLabel(QString::fromUtf8(L::pasteLabel), QMColor::Token::textMuted, this));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("kbDocumentName"));
    name_->setPlaceholderText(QString::fromUtf8(L::namePlaceholder));
    name_->setFont(QMFont::system(13));
    column->addWidget(name_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("kbDocumentText"));
    text_->setFont(QMFont::system(13));
    text_->setFixedHeight(90);
    column->addWidget(text_);
    add_ = new QMButton(QMButtonKind::primary, QString::fromUtf8(L::addPastedText), this);
    add_->setObjectName(QStringLiteral("kbAddPasted"));
    column->addWidget(add_, 0, Qt::AlignLeft);
    // No text travels with the click; the connections below have already put what was typed into
    // the library.
    connect(add_, &QPushButton::clicked, &model_.documentLibrary(),
            &DocumentLibrary::ingestDocument);

    // Every keystroke goes to the model; the model's value comes back only when it differs, so
    // the cursor stays where the user types.
    connect(name_, &QLineEdit::textEdited, &model_.documentLibrary(),
            &DocumentLibrary::setDocumentName);
    // Unlike textEdited on the name field, textChanged also fires when followText() sets the text.
    // The comparison ends that loop: the library changes to "abc", the field is set to "abc", this
    // runs, finds both equal and stops.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = text_->toPlainText();
        if (text != model_.documentLibrary().documentText())
            model_.documentLibrary().setDocumentText(text);
    });
    connect(&model_.documentLibrary(), &DocumentLibrary::documentNameChanged, this,
            &AddDocumentCard::followName);
    connect(&model_.documentLibrary(), &DocumentLibrary::documentTextChanged, this,
            &AddDocumentCard::followText);
    connect(&model_.documentLibrary(), &DocumentLibrary::isIngestingChanged, this,
            &AddDocumentCard::followIngesting);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this,
            &AddDocumentCard::restyleFields);

    // The signals above report only later changes, so the state the library and theme already have
    // is taken over here once.
    restyleFields();
    followName();
    followText();
    followIngesting();
}

void AddDocumentCard::followName()
{
    if (name_->text() != model_.documentLibrary().documentName())
        name_->setText(model_.documentLibrary().documentName());
}

void AddDocumentCard::followText()
{
    // setPlainText() moves the cursor to the start and clears the undo history, so it must not run
    // for text the user has just typed.
    if (text_->toPlainText() != model_.documentLibrary().documentText())
        text_->setPlainText(model_.documentLibrary().documentText());
    // Outside the condition on purpose: after a keystroke the field already matches the library,
    // yet the button may have to change.
    add_->setEnabled(L::addPastedEnabled(model_.documentLibrary().isIngesting(),
                                         model_.documentLibrary().documentText()));
}

void AddDocumentCard::followIngesting()
{
    const bool ingesting = model_.documentLibrary().isIngesting();
    add_->setText(L::addPastedTitle(ingesting));
    // Uses the same two inputs as followText(), so the button ends in the same state whichever of
    // the two runs last.
    add_->setEnabled(L::addPastedEnabled(ingesting, model_.documentLibrary().documentText()));
    chooseFile_->setEnabled(!ingesting);
}

// Style sheets hold colours as fixed text and do not follow the palette, so both are built anew at
// each change of appearance.
void AddDocumentCard::restyleFields()
{
    // HexArgb keeps the alpha, which the default name would drop: half-transparent black becomes
    // #80000000.
    const QString surface = QMTheme::color(this, QMColor::Token::surface).name(QColor::HexArgb);
    const QString border = QMTheme::color(this, QMColor::Token::border).name(QColor::HexArgb);
    const QString ink = QMTheme::color(this, QMColor::Token::text).name(QColor::HexArgb);
    // The first arg() fills %1 to %3 with the colours in one go; the second fills the lowest
    // marker left, %4, with the radius. A new marker must keep to that order.
    name_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid "
                                        "%3; border-radius: %4px; padding: 7px 10px; }")
                             .arg(surface, ink, border)
                             .arg(QMRadius::control));
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px "
                                        "solid %3; border-radius: %4px; padding: 6px; }")
                             .arg(surface, ink, border)
                             .arg(QMRadius::card - 1));
}

} // namespace quillmere
