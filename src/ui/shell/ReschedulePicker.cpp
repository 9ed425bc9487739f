/*
 * Binds one date and time editor straight to the update manager in a window-modal dialog. The
 * editor gets its limit and starting value before it is connected, so opening the sheet does not
 * itself write a schedule. There is no cancel step: each change goes to the manager at once,
 * however the dialog is closed. The manager is held by reference and must outlive the dialog.
 */
#include "ui/shell/ReschedulePicker.h"

#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "update/PendingUpdateManager.h"

#include <QDateTimeEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace quillmere {

ReschedulePicker::ReschedulePicker(PendingUpdateManager& manager, QDateTime now, QWidget* parent)
    : QDialog(parent), manager_(manager)
{
    setObjectName(QStringLiteral("reschedule.sheet"));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself on closing, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    QMTheme::instance().attachWindow(this);
    setFixedWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    layout->setSpacing(QMSpacing::s16);

    auto* title = new QMText(tr("Install Quillmere update at"), this);
    title->setFont(QMFont::system(13, QFont::Medium));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    editor_ = new QDateTimeEdit(this);
    editor_->setObjectName(QStringLiteral("reschedule.picker"));
    editor_->setCalendarPopup(false);
    editor_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) +
                              QStringLiteral(" HH:mm"));
    editor_->setMinimumDateTime(now.toLocalTime());
    // A time already past is raised to now: scheduled for 22:00 yesterday and opened at 09:15, the
    // editor starts at 09:15; scheduled for 22:00 tonight, it starts at 22:00.
    editor_->setDateTime(std::max(manager.scheduledInstallTime().toLocalTime(), now.toLocalTime()));
    connect(editor_, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& time) { manager_.setScheduledInstallTime(time); });
    layout->addWidget(editor_, 0, Qt::AlignHCenter);

    auto* note = new QMText(tr("Uses this computer's own clock. Never applies while a call is in "
                               "progress."),
                            this);
    note->setFont(QMFont::system(11));
    note->setColorToken(QMColor::Token::textMuted);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* done = new QMButton(QMButtonKind::primary, tr("Done"), this);
    done->setObjectName(QStringLiteral("reschedule.done"));
    done->setFullWidth(true);
    // Nothing is left to save here; accepting only closes the sheet.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done);
}

} // namespace quillmere
