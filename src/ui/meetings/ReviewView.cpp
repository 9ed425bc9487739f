#include "ui/meetings/ReviewView.h"

#include "app/AppModel.h"
#include "app/CalendarReminders.h"
#include "records/AccountStore.h"
#include "ui/design/QMColor.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMLabel.h"
#include "ui/design/QMPlainButton.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMTalkRatioBar.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/ActionItemsSection.h"
#include "ui/meetings/FactsSection.h"
#include "ui/meetings/MeetingScreenLogic.h"
#include "ui/meetings/MeetingsListLogic.h"
#include "ui/meetings/RenamePopover.h"
#include "ui/meetings/SummarySection.h"
#include "ui/meetings/TranscriptSection.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

namespace S = MeetingScreenLogic;

ReviewView::ReviewView(AppModel& model, const QUuid& sessionID, QWidget* parent)
    : QWidget(parent), model_(model), sessionID_(sessionID)
{
    setObjectName(QStringLiteral("review"));
    QVBoxLayout* column = buildPage();
    column->addWidget(buildTitle());
    column->addWidget(buildTags());
    column->addWidget(buildStatusBanner());
    column->addWidget(buildNotes());
    buildNotices(column);
    buildSections(column);
    buildActions();
    followThemeAndModel();
    refresh();
}

// A scrolling page with either the not-found text or the meeting's column; gives the column.
QVBoxLayout* ReviewView::buildPage()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("review.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    // Either the not-found text or the meeting's column shows.
    notFoundBox_ = new QWidget(content);
    auto* notFoundLayout = new QVBoxLayout(notFoundBox_);
    notFoundLayout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24,
                                       QMSpacing::s24);
    notFound_ = new QMText(QString::fromUtf8(S::notFoundText), notFoundBox_);
    notFound_->setObjectName(QStringLiteral("review.notFound"));
    notFound_->setColorToken(QMColor::Token::textMuted);
    notFound_->setWordWrap(true);
    notFoundLayout->addWidget(notFound_);
    contentLayout->addWidget(notFoundBox_);

    column_ = new QWidget(content);
    column_->setObjectName(QStringLiteral("review.column"));
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24, QMSpacing::s24);
    column->setSpacing(QMSpacing::s16);
    contentLayout->addWidget(column_);
    contentLayout->addStretch(1);
    scroll_->setWidget(content);
    return column;
}

// The title: a plain field over a thin line.
QWidget* ReviewView::buildTitle()
{
    auto* titleBlock = new QWidget(column_);
    auto* titleLayout = new QVBoxLayout(titleBlock);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(6);
    titleField_ = new QLineEdit(titleBlock);
    titleField_->setObjectName(QStringLiteral("review.titleField"));
    titleField_->setFrame(false);
    titleField_->setFont(QMFont::system(18, QFont::DemiBold));
    titleField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QMTheme::makeFieldTransparent(titleField_);
    titleField_->installEventFilter(this);
    // Every edit renames at once; the model stores the text trimmed.
    connect(titleField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.renameMeeting(sessionID_, text); });
    titleUnderline_ = new QFrame(titleBlock);
    titleUnderline_->setObjectName(QStringLiteral("review.titleUnderline"));
    titleUnderline_->setFixedHeight(1);
    titleUnderline_->setAutoFillBackground(true);
    titleLayout->addWidget(titleField_);
    titleLayout->addWidget(titleUnderline_);
    return titleBlock;
}

QWidget* ReviewView::buildTags()
{
    auto* tagRow = new QWidget(column_);
    tagRow->setObjectName(QStringLiteral("review.tagRow"));
    auto* tags = new QHBoxLayout(tagRow);
    tags->setContentsMargins(0, 0, 0, 0);
    tags->setSpacing(6);
    tagButton_ = new QMPlainButton(QStringLiteral("tag"), 10.5, QString::fromUtf8(S::tagButtonText),
                                   12, QMColor::Token::textMuted, tagRow);
    tagButton_->setObjectName(QStringLiteral("review.tagButton"));
    tagButton_->setToolTip(QString::fromUtf8(S::tagButtonTooltip));
    connect(tagButton_, &QMPlainButton::clicked, this, &ReviewView::openTagSheet);
    tagChip_ = new QMPlainButton(QString(), 10.5, QString(), 12, QMColor::Token::accent, tagRow);
    tagChip_->setObjectName(QStringLiteral("review.tagChip"));
    connect(tagChip_, &QMPlainButton::clicked, this, [this] {
        if (chipAccount_)
            Q_EMIT accountActivated(*chipAccount_);
    });
    tagPencil_ = new QMPlainButton(QStringLiteral("pencil"), 10.5, QString(), 12,
                                   QMColor::Token::textMuted, tagRow);
    tagPencil_->setObjectName(QStringLiteral("review.tagPencil"));
    tagPencil_->setToolTip(QString::fromUtf8(S::changeTagText));
    tagPencil_->setAccessibleName(QString::fromUtf8(S::changeTagText));
    connect(tagPencil_, &QMPlainButton::clicked, this, &ReviewView::openTagSheet);
    tags->addWidget(tagButton_);
    tags->addWidget(tagChip_);
    tags->addWidget(tagPencil_);
    tags->addStretch(1);
    return tagRow;
}

// Where processing stands.
QWidget* ReviewView::buildStatusBanner()
{
    banner_ = new QWidget(column_);
    banner_->setObjectName(QStringLiteral("review.statusBanner"));
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->setSpacing(QMSpacing::s8);
    spinnerBox_ = new QWidget(banner_);
    spinnerBox_->setFixedSize(14, 14);
    spinner_ = new QMSpinner(QMSpinner::Size::mini, spinnerBox_);
    spinner_->setObjectName(QStringLiteral("review.statusSpinner"));
    const int d = QMSpinner::diameter(QMSpinner::Size::mini);
    spinner_->setGeometry((14 - d) / 2, (14 - d) / 2, d, d);
    failureSymbol_ = new QMSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11,
                                      QMColor::Token::live, banner_);
    failureSymbol_->setProperty("qmSymbol", QStringLiteral("exclamationmark.triangle.fill"));
    bannerText_ = new QMText(QString(), banner_);
    bannerText_->setObjectName(QStringLiteral("review.statusText"));
    bannerText_->setFont(QMFont::system(12.5));
    bannerText_->setWordWrap(true);
    bannerLayout->addWidget(spinnerBox_, 0, Qt::AlignVCenter);
    bannerLayout->addWidget(failureSymbol_, 0, Qt::AlignTop);
    bannerLayout->addWidget(bannerText_, 1);
    return banner_;
}

QWidget* ReviewView::buildNotes()
{
    auto* notesBlock = new QWidget(column_);
    auto* notesLayout = new QVBoxLayout(notesBlock);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->setSpacing(6);
    notesLayout->addWidget(
        new QMLabel(QString::fromUtf8(S::notesLabel), QMColor::Token::textMuted, notesBlock), 0,
        Qt::AlignLeft);
    notes_ = new QPlainTextEdit(notesBlock);
    notes_->setObjectName(QStringLiteral("review.notes"));
    notes_->setFont(QMFont::system(12.5));
    notes_->setMinimumHeight(70);
    notes_->setMaximumHeight(160);
    notes_->setTabChangesFocus(true);
    notes_->installEventFilter(this);
    applyNotesStyle();
    // Notes are stored as typed, on every change.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (!updatingNotes_)
            model_.updateNotes(sessionID_, notes_->toPlainText());
    });
    notesLayout->addWidget(notes_);
    return notesBlock;
}

// The talk ratio and the two notices.
void ReviewView::buildNotices(QVBoxLayout* column)
{
    talkRatio_ = new QMTalkRatioBar(0.5, QMTalkRatioBar::salesTarget, column_);
    talkRatio_->setObjectName(QStringLiteral("review.talkRatio"));
    column->addWidget(talkRatio_);
    diarizationNotice_ = new QMDegradedNotice(QString::fromUtf8(S::diarizationNotice), column_);
    diarizationNotice_->setObjectName(QStringLiteral("review.diarizationNotice"));
    column->addWidget(diarizationNotice_);
    transcriptionNotice_ = new QMDegradedNotice(QString::fromUtf8(S::transcriptionNotice), column_);
    transcriptionNotice_->setObjectName(QStringLiteral("review.transcriptionNotice"));
    column->addWidget(transcriptionNotice_);
}

// The sections other screens fill. An empty place takes no room.
void ReviewView::buildSections(QVBoxLayout* column)
{
    for (const char* name : {"review.summarySlot", "review.dealNotesSlot", "review.actionItemsSlot",
                             "review.factsSlot", "review.transcriptSlot"}) {
        auto* place = new QVBoxLayout;
        place->setObjectName(QString::fromLatin1(name));
        place->setContentsMargins(0, 0, 0, 0);
        place->setSpacing(0);
        column->addLayout(place);
        slots_.append(place);
    }
    summary_ = new SummarySection(model_, column_);
    sectionSlot(Section::summary)->addWidget(summary_);
    actionItems_ = new ActionItemsSection(model_, column_);
    sectionSlot(Section::actionItems)->addWidget(actionItems_);
    facts_ = new FactsSection(model_, column_);
    sectionSlot(Section::facts)->addWidget(facts_);
    transcript_ = new TranscriptSection(column_);
    sectionSlot(Section::transcript)->addWidget(transcript_);
    connect(transcript_, &TranscriptSection::renameRequested, this, &ReviewView::openRenamePopover);
}

// Export and delete, for the window's toolbar.
void ReviewView::buildActions()
{
    export_ = new QAction(QString::fromUtf8(S::exportText), this);
    export_->setObjectName(QStringLiteral("review.export"));
    export_->setToolTip(QString::fromUtf8(S::exportTooltip));
    export_->setProperty("qmSymbol", QStringLiteral("square.and.arrow.up"));
    connect(export_, &QAction::triggered, this, [this] { exportMeeting(); });
    addAction(export_);

    delete_ = new QAction(QString::fromUtf8(S::deleteText), this);
    delete_->setObjectName(QStringLiteral("review.delete"));
    delete_->setProperty("qmSymbol", QStringLiteral("trash"));
    connect(delete_, &QAction::triggered, this, &ReviewView::confirmDelete);
    addAction(delete_);
}

void ReviewView::followThemeAndModel()
{
    const auto restyle = [this] {
        QPalette line = titleUnderline_->palette();
        line.setColor(QPalette::Window, QMTheme::color(this, QMColor::Token::border));
        titleUnderline_->setPalette(line);
        export_->setIcon(QMSymbol::icon(QStringLiteral("square.and.arrow.up"), this));
        delete_->setIcon(QMSymbol::icon(QStringLiteral("trash"), this));
        applyNotesStyle();
    };
    restyle();
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, restyle);

    const auto later = [this] { refreshLater_.schedule(); };
    connect(&model_, &AppModel::callSessionsChanged, this, later);
    connect(&model_, &AppModel::salesPackEnabledChanged, this, later);
    connect(&model_.calendarReminders(), &CalendarReminders::remindersErrorChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::accountsChanged, this, later);
    connect(&model_.accountStore(), &AccountStore::contactsChanged, this, later);
}

void ReviewView::setTagSheetFactory(TagSheetFactory factory)
{
    tagSheetFactory_ = std::move(factory);
}

QVBoxLayout* ReviewView::sectionSlot(Section section) const
{
    return slots_.at(int(section));
}

std::optional<CallSession> ReviewView::lookup() const
{
    for (const CallSession& session : model_.callSessions()) {
        if (session.id == sessionID_)
            return session;
    }
    return std::nullopt;
}

void ReviewView::refresh()
{
    const std::optional<CallSession> found = lookup();
    const S::Toolbar toolbar = S::toolbarState(found);
    if (deleteAlert_)
        deleteAlert_->setTitle(S::deleteAlertTitle(found));
    export_->setEnabled(toolbar.enabled);
    delete_->setEnabled(toolbar.enabled);
    delete_->setToolTip(toolbar.deleteTooltip);

    notFoundBox_->setVisible(!found);
    column_->setVisible(found.has_value());
    if (!found) {
        setWindowTitle(QString::fromUtf8(S::notFoundTitle));
        return;
    }
    const CallSession& session = *found;
    setWindowTitle(S::displayTitle(session));

    // A field being typed in keeps its own text (a space typed at the end would otherwise
    // vanish with the stored, trimmed title); it takes the stored title once the user leaves it.
    titleField_->setPlaceholderText(S::titlePlaceholder(session));
    if (!titleField_->hasFocus() && titleField_->text() != session.title) {
        titleField_->setText(session.title);
        titleField_->setCursorPosition(0); // a long title shows its start
    }
    if (!notes_->hasFocus() && notes_->toPlainText() != session.notes) {
        updatingNotes_ = true;
        notes_->setPlainText(session.notes);
        updatingNotes_ = false;
    }

    refreshTagRow(session);
    refreshBanner(session);

    const S::Sections sections = S::sectionsToShow(session, model_.salesPackEnabled());
    talkRatio_->setVisible(sections.talkRatio);
    if (sections.talkRatio)
        talkRatio_->setValues(*session.finalTalkFraction, QMTalkRatioBar::salesTarget);
    diarizationNotice_->setVisible(sections.diarizationNotice);
    transcriptionNotice_->setVisible(sections.transcriptionNotice);
    const auto showSlot = [this](Section section, bool visible) {
        QVBoxLayout* place = sectionSlot(section);
        for (int i = 0; i < place->count(); ++i) {
            if (QWidget* widget = place->itemAt(i)->widget())
                widget->setVisible(visible);
        }
    };
    showSlot(Section::actionItems, sections.actionItems);
    showSlot(Section::facts, sections.facts);

    summary_->update(session);
    if (sections.actionItems)
        actionItems_->update(session, model_.calendarReminders().remindersError());
    if (sections.facts)
        facts_->update(session);
    transcript_->update(session);
}

void ReviewView::refreshTagRow(const CallSession& session)
{
    const std::optional<Account> account = model_.accountStore().account(session.accountID);
    const std::optional<Contact> contact = model_.accountStore().contact(session.contactID);
    const S::TagRow row = S::tagRow(account, contact);
    const bool tagged = row.kind != S::TagRow::Kind::tagButton;
    tagButton_->setVisible(!tagged);
    tagChip_->setVisible(tagged);
    tagPencil_->setVisible(tagged);
    if (!tagged) {
        chipAccount_.reset();
        return;
    }
    tagChip_->setSymbol(row.symbol);
    tagChip_->setWords(row.name, row.personSuffix);
    const bool link = row.kind == S::TagRow::Kind::accountChip;
    tagChip_->setInteractive(link);
    tagChip_->setProperty("isLink", link);
    chipAccount_ = link ? std::optional(account->id) : std::nullopt;
}

void ReviewView::refreshBanner(const CallSession& session)
{
    const S::Banner banner = S::statusBanner(session.status);
    banner_->setVisible(banner.kind != S::Banner::Kind::none);
    banner_->setProperty("kind", int(banner.kind));
    if (banner.kind == S::Banner::Kind::none)
        return;
    const bool failure = banner.kind == S::Banner::Kind::failure;
    spinnerBox_->setVisible(!failure);
    failureSymbol_->setVisible(failure);
    bannerText_->setText(banner.text);
    bannerText_->setColorToken(failure ? QMColor::Token::live : QMColor::Token::textSecondary);
}

void ReviewView::openRenamePopover(const QString& speaker, const QRect& pencil)
{
    if (!renamePopover_) {
        renamePopover_ = new RenamePopover(this);
        connect(renamePopover_, &RenamePopover::renameRequested, this, &ReviewView::rename);
        // Closed by any means, nobody is being renamed any more.
        connect(renamePopover_, &RenamePopover::closed, this, [this] { renamingSpeaker_.reset(); });
    }
    renamingSpeaker_ = speaker;
    renamePopover_->setSpeaker(renamingSpeaker_);
    renamePopover_->field()->clear();
    renamePopover_->adjustSize();
    // At the pencil that was pressed: just below it, centred on it, or above it where the
    // screen ends below; never past the screen's sides.
    const QSize size = renamePopover_->size();
    const int gap = 4;
    QPoint at(pencil.center().x() - size.width() / 2, pencil.bottom() + 1 + gap);
    const QScreen* screen = QGuiApplication::screenAt(pencil.center());
    if (!screen)
        screen = this->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        const int above = pencil.top() - gap - size.height();
        if (at.y() + size.height() > room.bottom() + 1 && above >= room.top())
            at.setY(above);
        at.setX(std::clamp(at.x(), room.left(),
                           std::max(room.left(), room.right() + 1 - size.width())));
    }
    renamePopover_->move(at);
    renamePopover_->show();
    renamePopover_->field()->setFocus();
}

void ReviewView::rename(const QString& name)
{
    if (!renamingSpeaker_)
        return;
    // The model trims the name and ignores a blank one.
    const QString from = *renamingSpeaker_;
    renamingSpeaker_.reset();
    model_.renameSpeaker(sessionID_, from, name);
    renamePopover_->hide();
}

void ReviewView::applyNotesStyle()
{
    const auto hex = [this](QMColor::Token token) {
        return QMTheme::color(this, token).name(QColor::HexArgb);
    };
    notes_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; "
                                         "border: 1px solid %3; border-radius: %4px; "
                                         "padding: 6px; }")
                              .arg(hex(QMColor::Token::surface), hex(QMColor::Token::text),
                                   hex(QMColor::Token::border))
                              .arg(QMRadius::control));
}

bool ReviewView::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field shows what was stored.
    if ((watched == titleField_ || watched == notes_) && event->type() == QEvent::FocusOut)
        refreshLater_.schedule();
    return QWidget::eventFilter(watched, event);
}

void ReviewView::openTagSheet()
{
    if (tagSheet_)
        return;
    QDialog* sheet = tagSheetFactory_ ? tagSheetFactory_(this, sessionID_) : nullptr;
    if (!sheet)
        return;
    showAccountTag_ = true;
    tagSheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // However the sheet closes, the screen stops waiting for it.
    connect(sheet, &QDialog::finished, this, [this] { showAccountTag_ = false; });
    sheet->open();
}

void ReviewView::confirmDelete()
{
    if (deleteAlert_)
        return;
    confirmingDelete_ = true;
    using Role = QMConfirmDialog::Role;
    // The meeting's name as it is now; a meeting gone meanwhile still goes nowhere.
    auto* alert = new QMConfirmDialog(S::deleteAlertTitle(lookup()),
                                      QString::fromUtf8(MeetingsListLogic::deleteMessage),
                                      {{QStringLiteral("Cancel"), Role::cancel, {}},
                                       {QStringLiteral("Delete"), Role::destructive,
                                        [this] {
                                            model_.deleteMeeting(sessionID_);
                                            Q_EMIT closeRequested();
                                        }}},
                                      this);
    alert->setObjectName(QStringLiteral("review.deleteAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QDialog::finished, this, [this] { confirmingDelete_ = false; });
    deleteAlert_ = alert;
    alert->open();
}

QCoro::Task<void> ReviewView::exportMeeting()
{
    const std::optional<CallSession> found = lookup();
    const auto& choose = model_.services().chooseSaveFile;
    if (!found || !choose)
        co_return;
    // What is written is the meeting as it was when the user asked.
    const QByteArray markdown = model_.meetingMarkdown(*found).toUtf8();
    QPointer<ReviewView> self(this);
    auto choosing = choose(AppModel::meetingFileName(*found));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self || !path || path->isEmpty())
        co_return;
    // Written whole or not at all; a failure leaves the chosen file as it was.
    QSaveFile file(*path);
    if (file.open(QIODevice::WriteOnly) && file.write(markdown) == markdown.size())
        file.commit();
    else
        file.cancelWriting();
}

} // namespace quillmere
