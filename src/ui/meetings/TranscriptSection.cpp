#include "ui/meetings/TranscriptSection.h"

#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/meetings/TranscriptLines.h"
#include "ui/meetings/TranscriptLogic.h"

#include <QVBoxLayout>

namespace quillmere {

namespace T = TranscriptLogic;

namespace {

QMText* captionText(const char* words, const char* name, QWidget* parent)
{
    auto* text = new QMText(QString::fromUtf8(words), parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setFont(QMFont::font(QMFont::Token::caption));
    text->setColorToken(QMColor::Token::textMuted);
    text->setWordWrap(true);
    return text;
}

// Turns compare by what is shown of them.
bool sameTurns(const QList<TranscriptTurn>& a, const QList<TranscriptTurn>& b)
{
    if (a.isSharedWith(b))
        return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TranscriptTurn& x, const TranscriptTurn& y) {
                          return x.id == y.id && x.speaker == y.speaker && x.text == y.text;
                      });
}

} // namespace

TranscriptSection::TranscriptSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("transcript"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notKept_ = captionText(T::notKeptText, "transcript.notKept", this);
    column->addWidget(notKept_);
    noSpeech_ = captionText(T::noSpeechText, "transcript.noSpeech", this);
    column->addWidget(noSpeech_);

    disclosure_ = new QWidget(this);
    disclosure_->setObjectName(QStringLiteral("transcript.disclosure"));
    auto* disclosureLayout = new QVBoxLayout(disclosure_);
    disclosureLayout->setContentsMargins(0, 0, 0, 0);
    disclosureLayout->setSpacing(0);
    auto* label = new QMText(QString::fromUtf8(T::disclosureLabel));
    label->setFont(QMFont::system(12.5, QFont::Medium));
    label->setColorToken(QMColor::Token::textSecondary);
    header_ = new QMDisclosureButton(label, 10, QMColor::Token::textSecondary, disclosure_);
    header_->setObjectName(QStringLiteral("transcript.header"));
    header_->setAccessibleNames(QStringLiteral("Hide transcript"),
                                QStringLiteral("Show transcript"));
    connect(header_, &QMDisclosureButton::clicked, this,
            [this] { setExpanded(!header_->isOpen()); });
    disclosureLayout->addWidget(header_);
    body_ = new QWidget(disclosure_);
    body_->setObjectName(QStringLiteral("transcript.body"));
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, QMSpacing::s8, 0, 0);
    bodyLayout->setSpacing(0);
    body_->hide();
    disclosureLayout->addWidget(body_);
    column->addWidget(disclosure_);
}

bool TranscriptSection::isExpanded() const
{
    return header_->isOpen();
}

void TranscriptSection::setExpanded(bool expanded)
{
    header_->setOpen(expanded);
    if (expanded && !lines_) {
        lines_ = new TranscriptLines(body_);
        connect(lines_, &TranscriptLines::renameRequested, this,
                &TranscriptSection::renameRequested);
        body_->layout()->addWidget(lines_);
        lines_->setTurns(turns_);
    }
    body_->setVisible(expanded);
}

void TranscriptSection::update(const CallSession& session)
{
    const T::Content content = T::transcriptContent(session);
    notKept_->setVisible(content == T::Content::notKept);
    noSpeech_->setVisible(content == T::Content::noSpeech);
    disclosure_->setVisible(content == T::Content::turns);
    if (sameTurns(turns_, session.mergedTranscript))
        return;
    turns_ = session.mergedTranscript;
    if (lines_)
        lines_->setTurns(turns_);
}

} // namespace quillmere
