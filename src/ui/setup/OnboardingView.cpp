#include "ui/setup/OnboardingView.h"

#include "app/AppModel.h"
#include "app/AudioTests.h"
#include "app/DocumentLibrary.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "records/CallLanguages.h"
#include "runtime/BundledRuntime.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSpinner.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/setup/AudioTestChecks.h"
#include "ui/setup/AudioTestLogic.h"
#include "ui/setup/CallLanguagesLogic.h"
#include "ui/setup/CallLanguagesNote.h"
#include "ui/setup/CallLanguagesPicker.h"
#include "ui/setup/DefaultAction.h"
#include "ui/setup/LegalLinks.h"
#include "ui/setup/PermissionRow.h"
#include "ui/setup/TermsAgreement.h"
#include "ui/setup/WrappingCheckBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

namespace {

using namespace OnboardingLogic;
using Onboarding::Step;

constexpr char callAudioConfirmedKey[] = "com.quillmere.callAudioConfirmed";
constexpr char documentsFilter[] = "Documents (*.pdf *.rtf *.txt *.md *.docx *.doc)";

QMText* text(const QString& content, QMFont::Token font, QMColor::Token color, QWidget* parent,
             bool wrap = true)
{
    auto* label = new QMText(content, parent);
    label->setFont(QMFont::font(font));
    label->setColorToken(color);
    label->setWordWrap(wrap);
    if (wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    return label;
}

QMText* title(const QString& content, QWidget* parent)
{
    auto* label = text(content, QMFont::Token::title, QMColor::Token::text, parent);
    label->setObjectName(QStringLiteral("onboarding.title"));
    return label;
}

QMText* lead(const QString& content, QWidget* parent)
{
    return text(content, QMFont::Token::body, QMColor::Token::textSecondary, parent);
}

QMText* note(const QString& content, QWidget* parent)
{
    return text(content, QMFont::Token::caption, QMColor::Token::textMuted, parent);
}

QWidget* stepWidget(const char* name, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget;
    widget->setObjectName(QLatin1String(name));
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

QMButton* primary(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new QMButton(QMButtonKind::primary, title, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QMButton* secondary(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new QMButton(QMButtonKind::outline, title, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A row with `leading` at the start (when any), then space, then `trailing`.
QHBoxLayout* buttonRow(QWidget* leading, QWidget* trailing)
{
    auto* row = new QHBoxLayout;
    if (leading)
        row->addWidget(leading);
    row->addStretch();
    row->addWidget(trailing);
    return row;
}

bool largerModelPresent()
{
    return QFileInfo::exists(BundledRuntime::modelsDirectory() + QLatin1Char('/') +
                             QLatin1String(BundledRuntime::largeAnswerModelFile));
}

} // namespace

OnboardingView::OnboardingView(AppModel& model, SetupServices services,
                               std::function<void()> onAgreed, std::function<void()> onFinish,
                               QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)),
      onAgreed_(std::move(onAgreed)), onFinish_(std::move(onFinish)),
      agreementOnly_(
          isAgreementOnly(Preferences::intValue(QLatin1String(Onboarding::completedKey))))
{
    setObjectName(QStringLiteral("onboarding"));
    setFocusPolicy(Qt::StrongFocus);
    step_ = startStep(TermsAgreement::isAccepted(),
                      Preferences::intValue(QLatin1String(Onboarding::stepKey)));
    role_ = seedRole(Preferences::stringValue(QLatin1String(Onboarding::roleKey)));
    const auto languages = CallLanguagesLogic::initial();
    languagePrimary_ = languages.primary;
    languageOthers_ = languages.others;
    if (services_.microphone)
        micStatus_ = services_.microphone->status();

    // A scrolling page on the background colour; the column is at most 520 wide, centred.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("onboarding.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, QMSpacing::s24, 0, QMSpacing::s24);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("onboarding.column"));
    column->setMaximumWidth(520);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(QMSpacing::s24, QMSpacing::s24, QMSpacing::s24,
                                     QMSpacing::s24);
    columnLayout->setSpacing(QMSpacing::s16);
    header_ = text(QString(), QMFont::Token::mono, QMColor::Token::textMuted, column, false);
    header_->setObjectName(QStringLiteral("onboarding.header"));
    header_->setVisible(!agreementOnly_);
    columnLayout->addWidget(header_);
    stepHost_ = new QVBoxLayout;
    stepHost_->setContentsMargins(0, 0, 0, 0);
    columnLayout->addLayout(stepHost_);
    columnLayout->addStretch();
    pageLayout->addStretch();
    pageLayout->addWidget(column, 1);
    pageLayout->addStretch();
    scroll->setWidget(page);

    DefaultAction::install(this, [this] { return defaultButton_.data(); });
    // Coming back from the sound settings shows what changed there.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            refreshPermissions();
    });
    for (auto signal : {&AppModel::callAudioConfirmedChanged, &AppModel::serversReadyChanged})
        connect(&model_, signal, this, [this] { refreshLater_.schedule(); });
    connect(&model_.audioTests(), &AudioTests::callAudioTestResultChanged, this,
            [this] { refreshLater_.schedule(); });
    for (auto signal :
         {&DocumentLibrary::knowledgeBaseDocumentsChanged,
          &DocumentLibrary::connectedFoldersChanged, &DocumentLibrary::importTotalChanged,
          &DocumentLibrary::importDoneChanged, &DocumentLibrary::documentUploadErrorChanged})
        connect(&model_.documentLibrary(), signal, this, [this] { refreshLater_.schedule(); });
    showStep();
}

OnboardingView::~OnboardingView()
{
    for (const QPointer<QWidget>& step : std::as_const(leftSteps_))
        delete step.data();
}

void OnboardingView::goTo(Step step)
{
    // Stored first: a relaunch opens at the step on screen.
    Preferences::setInt(QLatin1String(Onboarding::stepKey), int(step));
    step_ = step;
    showStep();
}

void OnboardingView::showStep()
{
    if (stepWidget_) {
        // The old step may be the sender of the click that led here. Hidden now, it has left
        // the screen (an audio test stops); it is deleted once the click is over, or with this
        // view if that goes first: its parts refer to the model, which may go right after.
        stepWidget_->hide();
        stepWidget_->setParent(nullptr);
        stepWidget_->deleteLater();
        leftSteps_.removeAll(nullptr);
        leftSteps_.append(stepWidget_);
    }
    micRow_ = nullptr;
    systemAudioRow_ = nullptr;
    defaultButton_ = nullptr;
    header_->setText(headerText(step_));
    QWidget* widget = nullptr;
    switch (step_) {
    case Step::agreement:
        widget = buildAgreementStep();
        break;
    case Step::role:
        widget = buildRoleStep();
        break;
    case Step::languages:
        widget = buildLanguagesStep();
        break;
    case Step::permissions:
        widget = buildPermissionsStep();
        break;
    case Step::audioTest:
        widget = buildAudioTestStep();
        break;
    case Step::documents:
        widget = buildDocumentsStep();
        break;
    case Step::tryQuestion:
        widget = buildTryQuestionStep();
        break;
    case Step::ready:
        widget = buildReadyStep();
        break;
    }
    stepWidget_ = widget;
    stepHost_->addWidget(widget);
    // On screen now, not at the next turn of the event loop: Return works at once.
    widget->show();
    // The focus went with the old step; the page keeps it, so Return still finds the step's
    // default button.
    setFocus();
    if (step_ == Step::permissions)
        refreshPermissions();
    refresh();
}

void OnboardingView::refresh()
{
    switch (step_) {
    case Step::permissions:
        refreshPermissionRows();
        break;
    case Step::documents:
        refreshDocumentsStep();
        break;
    case Step::tryQuestion:
        refreshTryQuestionStep();
        break;
    default:
        break;
    }
}

void OnboardingView::refreshPermissions()
{
    if (services_.microphone)
        micStatus_ = services_.microphone->status();
    model_.setCallAudioConfirmed(
        Preferences::boolValue(QLatin1String(callAudioConfirmedKey)).value_or(false));
    refresh();
}

// Agreement.

QWidget* OnboardingView::buildAgreementStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/agreement", QMSpacing::s12, &layout);
    layout->addWidget(title(tr("Before you start"), step));
    auto* paragraphs = new QVBoxLayout;
    paragraphs->setSpacing(QMSpacing::s8);
    for (const char* paragraph :
         {"Quillmere uses AI to help with calls and documents. Local features process content on "
          "your device. Optional cloud AI and usage summaries are off until you choose them; a "
          "problem example is sent only after you review and submit it. Available features vary "
          "by release. AI can make mistakes; check important results against the source.",
          "Before recording, obtain every participant\u2019s agreement. Quillmere does not notify "
          "participants for you in this release. Downloads disclose technical request "
          "information to delivery providers. Cloud-synced folders, exports, Reminders and "
          "support emails may involve other services.",
          "The Terms include warranty disclaimers, liability limits and individual arbitration "
          "with a class-action waiver for covered U.S. disputes. Exceptions, mandatory rights "
          "and a 30-day arbitration opt-out apply."})
        paragraphs->addWidget(lead(QString::fromUtf8(paragraph), step));
    layout->addLayout(paragraphs);
    layout->addWidget(new LegalLinks(TermsAgreement::allDocuments(), {}, true, services_, step));

    auto* agreement = new WrappingCheckBox(
        tr("I am at least 18, agree to the Terms of Use, and acknowledge the Privacy Notice."),
        step);
    QCheckBox* box = agreement->box();
    box->setObjectName(QStringLiteral("onboarding.agreeBox"));
    box->setChecked(agreed_);
    layout->addWidget(agreement);

    auto* quit = secondary(tr("Quit"), "onboarding.quit", step);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (services_.desktop.quit)
            services_.desktop.quit();
    });
    auto* agree = primary(tr("Agree and continue"), "onboarding.agree", step);
    agree->setEnabled(agreed_);
    connect(box, &QCheckBox::toggled, this, [this, agree](bool on) {
        agreed_ = on;
        agree->setEnabled(on);
    });
    connect(agree, &QPushButton::clicked, this, &OnboardingView::agree);
    layout->addLayout(buttonRow(quit, agree));
    defaultButton_ = agree;
    return step;
}

void OnboardingView::agree()
{
    if (!agreed_)
        return;
    const QString action = QString::fromUtf8(TermsAgreement::onboardingAction);
    if (services_.desktop.now)
        TermsAgreement::accept(action, services_.desktop.now());
    else
        TermsAgreement::accept(action);
    if (agreementOnly_) {
        // The host may take this view away once told; nothing of it is touched after.
        auto onFinish = onFinish_;
        if (onAgreed_)
            onAgreed_();
        if (onFinish)
            onFinish();
        return;
    }
    if (onAgreed_)
        onAgreed_();
    goTo(Step::role);
}

// Role.

QWidget* OnboardingView::buildRoleStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/role", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("What's your role?"), step));
    layout->addWidget(lead(tr("Optional. It helps us decide which role-specific features to "
                              "build first. It's saved only on this computer."),
                           step));
    auto* group = new QButtonGroup(step);
    group->setExclusive(true);
    auto* choices = new QVBoxLayout;
    choices->setSpacing(6);
    QStringList options = Onboarding::roles();
    options << QString::fromLatin1(otherRole);
    for (int i = 0; i < options.size(); ++i) {
        QString label = options[i];
        auto* radio = new QRadioButton(label.replace(QLatin1Char('&'), QStringLiteral("&&")), step);
        radio->setObjectName(i < Onboarding::roles().size()
                                 ? QStringLiteral("onboarding.role.%1").arg(i)
                                 : QStringLiteral("onboarding.role.other"));
        radio->setChecked(role_.selected == options[i]);
        group->addButton(radio, i);
        choices->addWidget(radio);
    }
    layout->addLayout(choices);
    auto* field = new QLineEdit(role_.other, step);
    field->setObjectName(QStringLiteral("onboarding.otherRole"));
    field->setPlaceholderText(tr("Your role"));
    field->setVisible(role_.selected == QLatin1String(otherRole));
    layout->addWidget(field);

    auto* skip = secondary(tr("Skip"), "onboarding.skip", step);
    auto* next = primary(tr("Continue"), "onboarding.continue", step);
    const auto update = [this, field, next] {
        field->setVisible(role_.selected == QLatin1String(otherRole));
        next->setEnabled(roleContinueEnabled(role_));
    };
    connect(group, &QButtonGroup::idClicked, this, [this, options, update](int id) {
        role_.selected = options.value(id);
        update();
    });
    connect(field, &QLineEdit::textChanged, this, [this, update](const QString& typed) {
        role_.other = typed;
        update();
    });
    update();
    connect(skip, &QPushButton::clicked, this, [this] { goTo(Step::languages); });
    connect(next, &QPushButton::clicked, this, [this] {
        Onboarding::setRole(roleToStore(role_));
        model_.followUserRole();
        goTo(Step::languages);
    });
    layout->addLayout(buttonRow(skip, next));
    defaultButton_ = next;
    return step;
}

// Languages.

QWidget* OnboardingView::buildLanguagesStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/languages", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("Which languages are your calls in?"), step));
    layout->addWidget(new CallLanguagesNote(step));
    auto* picker = new CallLanguagesPicker(languagePrimary_, languageOthers_, step);
    connect(picker, &CallLanguagesPicker::selectionChanged, this, [this, picker] {
        languagePrimary_ = picker->primary();
        languageOthers_ = picker->others();
    });
    layout->addWidget(picker);
    layout->addWidget(
        note(tr("You can change this later in Settings > Call Languages\u2026"), step));
    auto* next = primary(tr("Continue"), "onboarding.continue", step);
    connect(next, &QPushButton::clicked, this, [this] {
        CallLanguages::setSelected(CallLanguagesLogic::ordered(languagePrimary_, languageOthers_));
        goTo(Step::permissions);
    });
    layout->addLayout(buttonRow(nullptr, next));
    defaultButton_ = next;
    return step;
}

// Permissions.

QWidget* OnboardingView::buildPermissionsStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/permissions", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("Let Quillmere hear your calls"), step));
    layout->addWidget(lead(tr("Quillmere needs two permissions to transcribe a call. Audio is "
                              "processed on this computer and deleted after the call is "
                              "transcribed."),
                           step));
    micRow_ = new PermissionRow(QStringLiteral("microphone"), tr("Microphone"),
                                tr("Your side of the call."), step);
    connect(micRow_, &PermissionRow::allowClicked, this, [this] {
        if (services_.microphone)
            services_.microphone->request(this, [this] { refreshPermissions(); });
    });
    systemAudioRow_ = new PermissionRow(
        QStringLiteral("systemAudio"), tr("System audio recording"),
        tr("The other side of the call. Quillmere records only the sound other apps play, never "
           "your screen. Allowing it plays a short test chime."),
        step);
    connect(systemAudioRow_, &PermissionRow::allowClicked, this, [this] {
        callAudioRequested_ = true;
        // Runs on its own; the row follows the model's result.
        model_.audioTests().runCallAudioTest();
        refresh();
    });
    const auto openSettings = [this](PermissionRow* row, const char* address) {
        const QUrl url(QLatin1String(address), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            row->unopened()->open(services_.desktop.openUrl, url,
                                  QString::fromUtf8(AudioTestLogic::noSoundSettings));
    };
    connect(micRow_, &PermissionRow::openSettingsClicked, this,
            [this, openSettings] { openSettings(micRow_, AudioTestLogic::microphoneSettings); });
    connect(systemAudioRow_, &PermissionRow::openSettingsClicked, this, [this, openSettings] {
        openSettings(systemAudioRow_, AudioTestLogic::systemAudioSettings);
    });
    layout->addWidget(micRow_);
    layout->addWidget(systemAudioRow_);
    layout->addWidget(note(tr("You can also do this later. Quillmere asks again when you start "
                              "your first call."),
                           step));
    auto* next = primary(tr("Continue"), "onboarding.continue", step);
    connect(next, &QPushButton::clicked, this, [this] { goTo(Step::audioTest); });
    layout->addLayout(buttonRow(nullptr, next));
    defaultButton_ = next;
    return step;
}

void OnboardingView::refreshPermissionRows()
{
    if (micRow_) {
        const auto mic = microphoneInputs(micStatus_);
        micRow_->apply(mic.granted, mic.denied);
    }
    if (systemAudioRow_) {
        const auto audio = systemAudioInputs(model_.callAudioConfirmed(), callAudioRequested_,
                                             model_.audioTests().callAudioTestResult());
        systemAudioRow_->apply(audio.granted, audio.denied);
    }
}

// Audio test.

QWidget* OnboardingView::buildAudioTestStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/audioTest", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("Test your audio"), step));
    layout->addWidget(lead(tr("These checks are optional. Start each one separately."), step));
    layout->addWidget(new AudioTestChecks(model_, services_, step));
    layout->addWidget(
        note(tr("You can run these checks again any time from Settings > Test Audio\u2026"), step));
    auto* skip = secondary(tr("Skip"), "onboarding.skip", step);
    auto* next = primary(tr("Continue"), "onboarding.continue", step);
    for (QPushButton* button : {static_cast<QPushButton*>(skip), static_cast<QPushButton*>(next)})
        connect(button, &QPushButton::clicked, this, [this] {
            model_.audioTests().stopMicTest();
            goTo(Step::documents);
        });
    layout->addLayout(buttonRow(skip, next));
    defaultButton_ = next;
    return step;
}

// Documents.

QWidget* OnboardingView::buildDocumentsStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/documents", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("Add your documents"), step));
    layout->addWidget(lead(
        tr("Optional. Quillmere can answer questions from your documents while you\u2019re on a "
           "call: pricing sheets, product specs, FAQs, contracts. Add files, or connect a folder "
           "you already keep them in, such as an Obsidian vault. Without documents, Quillmere "
           "still transcribes your calls and writes the summary and action items. Everything "
           "stays on this computer."),
        step));
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(QMSpacing::s12);
    auto* add = secondary(QString(), "onboarding.addDocuments", step);
    connect(add, &QPushButton::clicked, this, &OnboardingView::pickFiles);
    auto* folder = secondary(tr("Connect a folder\u2026"), "onboarding.connectFolder", step);
    connect(folder, &QPushButton::clicked, this, &OnboardingView::pickFolder);
    pickers->addWidget(add);
    pickers->addWidget(folder);
    pickers->addStretch();
    layout->addLayout(pickers);
    layout->addWidget(note(tr("PDF, Word, RTF, Markdown or plain text. A connected folder is read "
                              "in place and kept in sync; your files are never changed."),
                           step));
    auto* message = text(QString(), QMFont::Token::body, QMColor::Token::success, step);
    message->setObjectName(QStringLiteral("onboarding.folderMessage"));
    layout->addWidget(message);
    auto* added = text(QString(), QMFont::Token::body, QMColor::Token::success, step);
    added->setObjectName(QStringLiteral("onboarding.documentsAdded"));
    layout->addWidget(added);
    auto* error = text(QString(), QMFont::Token::caption, QMColor::Token::warning, step);
    error->setObjectName(QStringLiteral("onboarding.uploadError"));
    layout->addWidget(error);
    auto* skip = secondary(tr("Skip"), "onboarding.skip", step);
    connect(skip, &QPushButton::clicked, this, [this] { goTo(Step::ready); });
    auto* next = primary(tr("Continue"), "onboarding.continue", step);
    connect(next, &QPushButton::clicked, this,
            [this] { goTo(nextAfterDocuments(documentsAdded_, folderMessage_.has_value())); });
    layout->addLayout(buttonRow(skip, next));
    defaultButton_ = next;
    return step;
}

void OnboardingView::refreshDocumentsStep()
{
    QWidget* step = stepWidget_;
    if (!step)
        return;
    step->findChild<QPushButton*>(QStringLiteral("onboarding.addDocuments"))
        ->setText(addButtonTitle(documentsAdded_));
    auto* message = step->findChild<QMText*>(QStringLiteral("onboarding.folderMessage"));
    message->setText(folderMessage_.value_or(QString()));
    message->setVisible(folderMessage_.has_value());
    auto* added = step->findChild<QMText*>(QStringLiteral("onboarding.documentsAdded"));
    added->setText(documentsAddedLine(documentsAdded_));
    added->setVisible(documentsAdded_ >= 1);
    // A copy that failed is said here too; the knowledge base screen is out of reach for now.
    auto* error = step->findChild<QMText*>(QStringLiteral("onboarding.uploadError"));
    const auto uploadError = model_.documentLibrary().documentUploadError();
    error->setText(uploadError.value_or(QString()));
    error->setVisible(documentsAdded_ >= 1 && uploadError.has_value());
    step->findChild<QPushButton*>(QStringLiteral("onboarding.skip"))
        ->setVisible(documentsSkipVisible(documentsAdded_, folderMessage_.has_value()));
}

QCoro::Task<void> OnboardingView::pickFiles()
{
    const auto choose = services_.desktop.chooseToOpen;
    if (!choose)
        co_return;
    const QPointer<OnboardingView> self(this);
    auto choosing =
        choose({.folder = false, .nameFilters = {QString::fromLatin1(documentsFilter)}});
    const QList<QUrl> urls = co_await std::move(choosing);
    if (!self || urls.isEmpty())
        co_return;
    model_.documentLibrary().ingestFiles(urls);
    documentsAdded_ += int(urls.size());
    refresh();
}

QCoro::Task<void> OnboardingView::pickFolder()
{
    const auto choose = services_.desktop.chooseFolder;
    if (!choose)
        co_return;
    const QPointer<OnboardingView> self(this);
    auto choosing = choose(QString(), QString());
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!self || !folder || folder->isEmpty())
        co_return;
    const auto count = model_.documentLibrary().connectFolder(QUrl::fromLocalFile(*folder));
    folderMessage_ = OnboardingLogic::folderMessage(count, QDir(*folder).dirName());
    refresh();
}

// Try a question.

QWidget* OnboardingView::buildTryQuestionStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/tryQuestion", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("Try a question"), step));
    layout->addWidget(lead(tr("Ask something your documents answer, the way a customer might ask "
                              "it on a call. This is how answers show up, with the document they "
                              "came from."),
                           step));
    auto* progress = new QWidget(step);
    progress->setObjectName(QStringLiteral("onboarding.preparing"));
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(4);
    auto* line = text(QString(), QMFont::Token::caption, QMColor::Token::textSecondary, progress);
    line->setObjectName(QStringLiteral("onboarding.preparingLine"));
    progressLayout->addWidget(line);
    auto* bar = new QProgressBar(progress);
    bar->setObjectName(QStringLiteral("onboarding.preparingBar"));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    progressLayout->addWidget(bar);
    layout->addWidget(progress);

    auto* waiting = new QWidget(step);
    waiting->setObjectName(QStringLiteral("onboarding.modelsNotReady"));
    auto* waitingRow = new QHBoxLayout(waiting);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->setSpacing(QMSpacing::s8);
    waitingRow->addWidget(new QMSpinner(QMSpinner::Size::small, waiting));
    waitingRow->addWidget(note(tr("Quillmere's AI models aren't ready yet; they download after "
                                  "setup. You can continue now and ask questions later."),
                               waiting),
                          1);
    layout->addWidget(waiting);
    auto* nothing = note(tr("You haven't added any documents yet, so there's nothing to ask "
                            "about. You can add them any time in Knowledge base."),
                         step);
    nothing->setObjectName(QStringLiteral("onboarding.noDocuments"));
    layout->addWidget(nothing);
    auto* askHost = new QVBoxLayout;
    askHost->setObjectName(QStringLiteral("onboarding.askHost"));
    layout->addLayout(askHost);

    auto* next = primary(QString(), "onboarding.continue", step);
    connect(next, &QPushButton::clicked, this, [this] { goTo(Step::ready); });
    layout->addLayout(buttonRow(nullptr, next));
    defaultButton_ = next;
    return step;
}

void OnboardingView::refreshTryQuestionStep()
{
    QWidget* step = stepWidget_;
    if (!step)
        return;
    const int total = model_.documentLibrary().importTotal();
    step->findChild<QWidget*>(QStringLiteral("onboarding.preparing"))->setVisible(total >= 1);
    step->findChild<QMText*>(QStringLiteral("onboarding.preparingLine"))
        ->setText(preparingLine(model_.documentLibrary().importDone(), total));
    auto* bar = step->findChild<QProgressBar*>(QStringLiteral("onboarding.preparingBar"));
    bar->setRange(0, std::max(total, 1));
    bar->setValue(std::min(model_.documentLibrary().importDone(), std::max(total, 1)));

    const AskArea area =
        askArea(int(model_.documentLibrary().knowledgeBaseDocuments().size()), total,
                int(model_.documentLibrary().connectedFolders().size()), model_.serversReady());
    step->findChild<QWidget*>(QStringLiteral("onboarding.modelsNotReady"))
        ->setVisible(area == AskArea::modelsNotReady);
    step->findChild<QWidget*>(QStringLiteral("onboarding.noDocuments"))
        ->setVisible(area == AskArea::noDocuments);
    // The ask box is made once and kept while the step shows, with its answers.
    auto* ask = step->findChild<QWidget*>(QStringLiteral("onboarding.ask"));
    if (area == AskArea::askBox && !ask && makeAskView_) {
        ask = makeAskView_();
        // Return in the ask box sends the question; it must not leave the step.
        for (QLineEdit* field : ask->findChildren<QLineEdit*>())
            DefaultAction::keepReturnIn(field);
        ask->setObjectName(QStringLiteral("onboarding.ask"));
        auto* host = step->findChild<QVBoxLayout*>(QStringLiteral("onboarding.askHost"));
        host->addWidget(ask);
    }
    if (ask)
        ask->setVisible(area == AskArea::askBox);
    step->findChild<QPushButton*>(QStringLiteral("onboarding.continue"))
        ->setText(tryQuestionButtonTitle(area));
}

// Ready.

QWidget* OnboardingView::buildReadyStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = stepWidget("onboardingStep/ready", QMSpacing::s16, &layout);
    layout->addWidget(title(tr("You're ready"), step));
    auto* points = new QVBoxLayout;
    points->setSpacing(QMSpacing::s12);
    struct Point
    {
        const char* symbol;
        QString text;
    };
    QList<Point> list{
        {"play.circle",
         tr("To record a call, click Start a meeting on the Meetings screen, confirm everyone on "
            "the call has agreed to the recording, then click Start recording.")},
        {"headphones", tr("Headphones give the cleanest transcript. With speakers, a few stray "
                          "words from the other side can appear in yours.")},
        {"magnifyingglass", tr("Ask your documents anything, any time, with Ctrl+K. During a "
                               "call, Quillmere also picks up questions as they're asked.")},
    };
    if (willDownloadLargerModel(services_.desktop.physicalMemory, largerModelPresent()))
        list.append({"arrow.down.circle",
                     tr("Your computer has enough memory for a more accurate answer model. "
                        "Quillmere downloads it in the background (about 5 GB) and switches to "
                        "it automatically.")});
    for (const Point& point : list) {
        auto* row = new QWidget(step);
        row->setObjectName(QStringLiteral("onboarding.point.") + QLatin1String(point.symbol));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(QMSpacing::s8);
        auto* icon = new QMSymbolView(QLatin1String(point.symbol), 16, QMColor::Token::accent, row);
        icon->setFixedWidth(20);
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        rowLayout->addWidget(lead(point.text, row), 1);
        points->addWidget(row);
    }
    layout->addLayout(points);
    auto* start = primary(tr("Start using Quillmere"), "onboarding.start", step);
    connect(start, &QPushButton::clicked, this, [this] {
        Onboarding::complete();
        if (onFinish_)
            onFinish_();
    });
    layout->addLayout(buttonRow(nullptr, start));
    defaultButton_ = start;
    return step;
}

} // namespace quillmere
