#include "ui/setup/AudioTestWindow.h"

#include "app/AppModel.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/setup/AudioTestChecks.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QMText* bodyText(const QString& text, QWidget* parent)
{
    auto* label = new QMText(text, parent);
    label->setFont(QMFont::font(QMFont::Token::body));
    label->setColorToken(QMColor::Token::textSecondary);
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

} // namespace

AudioTestWindow::AudioTestWindow(AppModel& model, SetupServices services, QWidget* parent)
    : QScrollArea(parent), model_(model), services_(std::move(services))
{
    setObjectName(QStringLiteral("audioTestWindow"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(460, 420);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("audioTest.page"));
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(560);
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column_->setSpacing(QMSpacing::s16);
    auto* title = new QMText(tr("Test your audio"), column);
    title->setObjectName(QStringLiteral("audioTest.title"));
    title->setFont(QMFont::font(QMFont::Token::title));
    column_->addWidget(title);
    notice_ = bodyText(tr("A recording is in progress. Finish the call before testing your audio."),
                       column);
    notice_->setObjectName(QStringLiteral("audioTest.recordingNotice"));
    column_->addWidget(notice_);
    note_ = bodyText(tr("These checks are optional. Start each one separately."), column);
    note_->setObjectName(QStringLiteral("audioTest.note"));
    column_->addWidget(note_);
    column_->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    setWidget(page);

    connect(&model_, &AppModel::isCapturingChanged, this, &AudioTestWindow::refresh);
    refresh();
}

void AudioTestWindow::refresh()
{
    const bool capturing = model_.isCapturing();
    notice_->setVisible(capturing);
    note_->setVisible(!capturing);
    if (capturing && checks_) {
        // Leaving the screen stops a running microphone test.
        delete checks_;
    } else if (!capturing && !checks_) {
        checks_ = new AudioTestChecks(model_, services_, column_->parentWidget());
        column_->insertWidget(column_->indexOf(note_) + 1, checks_);
    }
}

} // namespace quillmere
