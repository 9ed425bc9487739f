#include "ui/setup/AudioTestChecks.h"

#include "app/AppModel.h"
#include "app/AudioDevices.h"
#include "app/AudioTests.h"
#include "platform/Preferences.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMCard.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMSymbolView.h"
#include "ui/design/QMText.h"
#include "ui/design/QMUnopenedLine.h"
#include "ui/setup/AnswerButton.h"
#include "ui/setup/AudioTestLogic.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmere {

namespace {

using namespace AudioTestLogic;

constexpr char callAudioConfirmedKey[] = "com.quillmere.callAudioConfirmed";
constexpr std::chrono::milliseconds minimumRunningTime{600};

QMText* caption(const QString& text, QWidget* parent, QMColor::Token color, bool wrap = true)
{
    auto* label = new QMText(text, parent);
    label->setFont(QMFont::font(QMFont::Token::caption));
    label->setColorToken(color);
    label->setWordWrap(wrap);
    if (wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    return label;
}

// A result line that keeps the room of its longest text, shown or not, so that the controls
// below it stay where they are while results come and go.
class ReservedLine : public QMText
{
public:
    ReservedLine(QStringList texts, QWidget* parent, QMColor::Token color)
        : QMText(QString(), parent), texts_(std::move(texts))
    {
        setFont(QMFont::font(QMFont::Token::caption));
        setColorToken(color);
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }

    int heightForWidth(int width) const override
    {
        int height = QMText::heightForWidth(width);
        for (const QString& text : texts_) {
            probe_.setFont(font());
            probe_.setWordWrap(true);
            probe_.setText(text);
            height = std::max(height, probe_.heightForWidth(width));
        }
        return height;
    }
    QSize sizeHint() const override
    {
        // At the comfortable line width a wrapping text asks for.
        return {QMText::sizeHint().width(), heightForWidth(360)};
    }

private:
    QStringList texts_;
    mutable QMText probe_;
};

// The texts each result line can show.
QStringList micStatusTexts()
{
    const std::pair<bool, bool> outcomes[] = {{false, false}, {true, false}, {false, true}};
    QStringList texts;
    for (const MicAuthorization status :
         {MicAuthorization::notDetermined, MicAuthorization::authorized, MicAuthorization::denied})
        for (const bool running : {false, true})
            for (const auto& [heard, silent] : outcomes)
                texts << micStatusLine(heard, silent, running, status).text;
    texts.removeDuplicates();
    return texts;
}

QStringList answerTexts()
{
    QStringList texts;
    for (const bool heard : {true, false})
        if (const auto line = answerLine(heard))
            texts << line->text;
    return texts;
}

QStringList callAudioTexts()
{
    using Kind = CallAudioTestResult::Kind;
    QStringList texts;
    for (const Kind kind : {Kind::running, Kind::heard, Kind::silent})
        if (const auto line = callAudioLine(CallAudioTestResult{kind, {}}))
            texts << line->text;
    return texts;
}

// The header row of a card: its symbol (a check mark once passed) and its title.
QWidget* header(const QString& title, QMSymbolView* icon, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s8);
    layout->addWidget(icon);
    auto* text = new QMText(title, row);
    text->setFont(QMFont::font(QMFont::Token::bodyMedium));
    layout->addWidget(text);
    layout->addStretch();
    return row;
}

// A labelled device picker whose entries are "System default" (no value) and the devices.
QWidget* pickerRow(const QString& label, QComboBox* picker, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    text->setBuddy(picker);
    layout->addWidget(text);
    picker->setParent(row);
    layout->addWidget(picker, 1);
    return row;
}

// Fills a picker with "System default" and the devices unless it already holds them, then
// selects `uid`.
template <typename Device>
void fillPicker(QComboBox* picker, const QList<Device>& devices, const std::optional<QString>& uid)
{
    QStringList wanted{QStringLiteral("\n")};
    for (const Device& device : devices)
        wanted << device.uid + QLatin1Char('\n') + device.name;
    QStringList have;
    for (int i = 0; i < picker->count(); ++i)
        have << picker->itemData(i).toString() + QLatin1Char('\n') +
                    (i == 0 ? QString() : picker->itemText(i));
    QSignalBlocker block(picker);
    if (have != wanted) {
        picker->clear();
        picker->addItem(QObject::tr("System default"), QVariant());
        for (const Device& device : devices)
            picker->addItem(device.name, device.uid);
    }
    const int index = uid ? picker->findData(*uid) : 0;
    picker->setCurrentIndex(index < 0 ? 0 : index);
}

std::optional<QString> pickedValue(QComboBox* picker, int index)
{
    const QVariant value = picker->itemData(index);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

AudioTestChecks::AudioTestChecks(AppModel& model, SetupServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services))
{
    setObjectName(QStringLiteral("audioTestChecks"));
    readPermission();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s16);

    // The microphone.
    auto* mic = new QMCard(QMSpacing::s12, QMRadius::card, this);
    mic->setObjectName(QStringLiteral("audioTest.micCard"));
    auto* micLayout = mic->contentLayout();
    micLayout->setSpacing(QMSpacing::s8);
    micIcon_ = new QMSymbolView(QString(), 18, QMColor::Token::textSecondary, mic);
    micIcon_->setObjectName(QStringLiteral("audioTest.micHeaderIcon"));
    micLayout->addWidget(header(tr("Microphone"), micIcon_, mic));
    micLayout->addWidget(caption(
        tr("Captures microphone audio temporarily to measure volume, without transcription. Stop "
           "or leave this screen to end capture. The temporary file is deleted afterwards; "
           "interrupted-test files are cleaned up next launch. Test away from active calls and "
           "people who have not agreed."),
        mic, QMColor::Token::textSecondary));
    micPicker_ = new QComboBox;
    micPicker_->setObjectName(QStringLiteral("audioTest.micPicker"));
    micPickerRow_ = pickerRow(tr("Microphone"), micPicker_, mic);
    micLayout->addWidget(micPickerRow_);
    connect(micPicker_, &QComboBox::activated, this, [this](int index) {
        model_.audioDevices().setSelectedInputDeviceUID(pickedValue(micPicker_, index));
    });
    auto* micRow = new QHBoxLayout;
    micRow->setSpacing(QMSpacing::s12);
    auto* micButton = new QMButton(QMButtonKind::outline, QString(), mic);
    micButton_ = micButton;
    micButton_->setObjectName(QStringLiteral("audioTest.micButton"));
    connect(micButton_, &QPushButton::clicked, this, &AudioTestChecks::pressMicButton);
    micRow->addWidget(micButton_);
    level_ = new QProgressBar(mic);
    level_->setObjectName(QStringLiteral("audioTest.micLevel"));
    level_->setRange(0, 1000);
    level_->setTextVisible(false);
    level_->setFixedHeight(6);
    levelOpacity_ = new QGraphicsOpacityEffect(level_);
    level_->setGraphicsEffect(levelOpacity_);
    levelFrame_ = new QTimer(this);
    levelFrame_->setSingleShot(true);
    levelFrame_->setTimerType(Qt::PreciseTimer);
    levelFrame_->setInterval(16);
    connect(levelFrame_, &QTimer::timeout, this, [this] {
        if (!levelPending_)
            return;
        levelPending_ = false;
        showLevel();
        levelFrame_->start();
    });
    micRow->addWidget(level_, 1);
    // Beside "Open Settings", in the place of the level, which has nothing to show then.
    micUnopened_ = new QMUnopenedLine(mic);
    micUnopened_->setObjectName(QStringLiteral("audioTest.micUnopened"));
    micRow->addWidget(micUnopened_, 1);
    micLayout->addLayout(micRow);
    micStatusLine_ = new ReservedLine(micStatusTexts(), mic, QMColor::Token::textMuted);
    micStatusLine_->setObjectName(QStringLiteral("audioTest.micStatus"));
    micLayout->addWidget(micStatusLine_);
    layout->addWidget(mic);

    // The speakers and the call audio.
    auto* speakers = new QMCard(QMSpacing::s12, QMRadius::card, this);
    speakers->setObjectName(QStringLiteral("audioTest.speakersCard"));
    auto* speakersLayout = speakers->contentLayout();
    speakersLayout->setSpacing(QMSpacing::s8);
    speakersIcon_ = new QMSymbolView(QString(), 18, QMColor::Token::textSecondary, speakers);
    speakersIcon_->setObjectName(QStringLiteral("audioTest.speakersHeaderIcon"));
    speakersLayout->addWidget(header(tr("Speakers and call audio"), speakersIcon_, speakers));
    outputPicker_ = new QComboBox;
    outputPicker_->setObjectName(QStringLiteral("audioTest.outputPicker"));
    outputPickerRow_ = pickerRow(tr("Output"), outputPicker_, speakers);
    speakersLayout->addWidget(outputPickerRow_);
    connect(outputPicker_, &QComboBox::activated, this, &AudioTestChecks::chooseOutput);
    speakersLayout->addWidget(
        caption(tr("Speaker or headset check: Plays a chime without recording."), speakers,
                QMColor::Token::textSecondary));
    auto* chimeRow = new QHBoxLayout;
    chimeRow->setSpacing(QMSpacing::s12);
    playChime_ = new QMButton(QMButtonKind::outline, tr("Play chime"), speakers);
    playChime_->setObjectName(QStringLiteral("audioTest.playChime"));
    connect(playChime_, &QPushButton::clicked, this, [this] {
        heardTestSound_.reset();
        model_.audioTests().playTestSound();
        refresh();
    });
    chimeRow->addWidget(playChime_);
    chimeRow->addWidget(
        caption(tr("Did you hear it?"), speakers, QMColor::Token::textSecondary, false), 0,
        Qt::AlignVCenter);
    yes_ = new AnswerButton(tr("Yes"), QStringLiteral("audioTest.yes"), speakers);
    no_ = new AnswerButton(tr("No"), QStringLiteral("audioTest.no"), speakers);
    connect(yes_, &AnswerButton::clicked, this, [this] { answer(true); });
    connect(no_, &AnswerButton::clicked, this, [this] { answer(false); });
    chimeRow->addWidget(yes_);
    chimeRow->addWidget(no_);
    chimeRow->addStretch();
    speakersLayout->addLayout(chimeRow);
    answerLine_ = new ReservedLine(answerTexts(), speakers, QMColor::Token::success);
    answerLine_->setObjectName(QStringLiteral("audioTest.answer"));
    speakersLayout->addWidget(answerLine_);
    auto* divider = new QFrame(speakers);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setContentsMargins(0, 2, 0, 2);
    speakersLayout->addWidget(divider);
    speakersLayout->addWidget(caption(
        tr("Call-audio test: Captures only Quillmere\u2019s test chime, not your microphone or "
           "other apps\u2019 sound."),
        speakers, QMColor::Token::textSecondary));
    callAudioButton_ = new QMButton(QMButtonKind::outline, QString(), speakers);
    callAudioButton_->setObjectName(QStringLiteral("audioTest.callAudioButton"));
    // The test runs on its own; the card follows the model's result.
    callAudioRunningShown_ = new QTimer(this);
    callAudioRunningShown_->setSingleShot(true);
    callAudioRunningShown_->setInterval(minimumRunningTime);
    connect(callAudioRunningShown_, &QTimer::timeout, this, &AudioTestChecks::refresh);
    connect(callAudioButton_, &QPushButton::clicked, this, [this] {
        callAudioTestStartedHere_ = true;
        callAudioRunningShown_->start();
        model_.audioTests().runCallAudioTest();
        refresh();
    });
    speakersLayout->addWidget(callAudioButton_, 0, Qt::AlignLeft);
    callAudioLine_ = new ReservedLine(callAudioTexts(), speakers, QMColor::Token::textMuted);
    callAudioLine_->setObjectName(QStringLiteral("audioTest.callAudioStatus"));
    speakersLayout->addWidget(callAudioLine_);
    layout->addWidget(speakers);

    for (auto signal :
         {&AudioDevices::availableInputDevicesChanged, &AudioDevices::selectedInputDeviceUIDChanged,
          &AudioDevices::availableOutputDevicesChanged,
          &AudioDevices::selectedOutputDeviceUIDChanged})
        connect(&model_.audioDevices(), signal, this, [this] { refreshLater_.schedule(); });
    for (auto signal : {&AudioTests::micTestRunningChanged, &AudioTests::micTestHeardSpeechChanged,
                        &AudioTests::micTestSilentChanged, &AudioTests::callAudioTestResultChanged})
        connect(&model_.audioTests(), signal, this, [this] { refreshLater_.schedule(); });
    // The meter moves with every buffer: only the bar follows it.
    connect(&model_, &AppModel::currentMicLevelChanged, this, &AudioTestChecks::updateLevel);
    refresh();
}

AudioTestChecks::~AudioTestChecks()
{
    leaveScreen();
}

void AudioTestChecks::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    comeOnScreen();
}

void AudioTestChecks::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    leaveScreen();
}

void AudioTestChecks::comeOnScreen()
{
    if (onScreen_)
        return;
    onScreen_ = true;
    model_.audioDevices().refreshInputDevices();
    model_.audioDevices().refreshOutputDevices();
    readPermission();
    refresh();
}

void AudioTestChecks::leaveScreen()
{
    onScreen_ = false;
    model_.audioTests().stopMicTest();
}

void AudioTestChecks::readPermission()
{
    if (services_.microphone)
        micStatus_ = services_.microphone->status();
    model_.setCallAudioConfirmed(
        Preferences::boolValue(QLatin1String(callAudioConfirmedKey)).value_or(false));
}

void AudioTestChecks::refresh()
{
    using Kind = CallAudioTestResult::Kind;
    const bool running = model_.audioTests().micTestRunning();
    // Outcomes of tests started elsewhere (an earlier window, the onboarding) are not shown.
    const bool heard = micTestStartedHere_ && model_.audioTests().micTestHeardSpeech();
    const bool silent = micTestStartedHere_ && model_.audioTests().micTestSilent();
    const bool callAudioRunning = model_.audioTests().callAudioTestResult().kind == Kind::running;
    CallAudioTestResult result;
    if (callAudioRunningShown_->isActive())
        result = {Kind::running, {}};
    else if (callAudioTestStartedHere_)
        result = model_.audioTests().callAudioTestResult();

    // Microphone.
    micIcon_->setSymbol(heard ? QStringLiteral("checkmark.circle.fill")
                              : QStringLiteral("mic.fill"),
                        heard ? QMColor::Token::success : QMColor::Token::textSecondary);
    micPickerRow_->setVisible(
        showDevicePicker(int(model_.audioDevices().availableInputDevices().size())));
    fillPicker(micPicker_, model_.audioDevices().availableInputDevices(),
               model_.audioDevices().selectedInputDeviceUID());
    micPicker_->setEnabled(!running);
    const MicButton button = micButton(micStatus_, running);
    micButton_->setText(button.label);
    // The line answers "Open Settings"; once that is gone, so is the line.
    if (button.action != MicAction::openSettings)
        micUnopened_->hide();
    level_->setVisible(micUnopened_->isHidden());
    levelOpacity_->setOpacity(running ? 1.0 : 0.3);
    showLevel();
    const Line status = micStatusLine(heard, silent, running, micStatus_);
    micStatusLine_->setText(status.text);
    micStatusLine_->setColorToken(status.color);

    // Speakers and call audio.
    const bool passed = speakersPassed(heardTestSound_, result);
    speakersIcon_->setSymbol(passed ? QStringLiteral("checkmark.circle.fill")
                                    : QStringLiteral("speaker.wave.2.fill"),
                             passed ? QMColor::Token::success : QMColor::Token::textSecondary);
    outputPickerRow_->setVisible(
        showDevicePicker(int(model_.audioDevices().availableOutputDevices().size())));
    fillPicker(outputPicker_, model_.audioDevices().availableOutputDevices(),
               model_.audioDevices().selectedOutputDeviceUID());
    const bool testing = result.kind == Kind::running || callAudioRunning;
    playChime_->setEnabled(!testing);
    yes_->setChosen(heardTestSound_ == true);
    no_->setChosen(heardTestSound_ == false);
    const auto answer = answerLine(heardTestSound_);
    answerLine_->setVisible(answer.has_value());
    if (answer) {
        answerLine_->setText(answer->text);
        answerLine_->setColorToken(answer->color);
    }
    callAudioButton_->setText(testing ? tr("Testing\u2026") : tr("Test call audio"));
    callAudioButton_->setEnabled(!testing);
    const auto line = callAudioLine(result);
    callAudioLine_->setVisible(line.has_value());
    if (line) {
        callAudioLine_->setText(line->text);
        callAudioLine_->setColorToken(line->color);
    }
}

void AudioTestChecks::updateLevel()
{
    // The bar repaints at each new value. Levels can come faster than the screen shows them,
    // so the bar takes at most one per screen frame: the first at once, the newest at the
    // frame's end.
    if (levelFrame_->isActive()) {
        levelPending_ = true;
        return;
    }
    showLevel();
    levelFrame_->start();
}

void AudioTestChecks::showLevel()
{
    const int value = qRound(qBound(0.0f, model_.currentMicLevel(), 1.0f) * 1000);
    if (level_->value() != value)
        level_->setValue(value);
}

void AudioTestChecks::pressMicButton()
{
    switch (micButton(micStatus_, model_.audioTests().micTestRunning()).action) {
    case MicAction::start:
        micTestStartedHere_ = true;
        model_.audioTests().startMicTest();
        break;
    case MicAction::stop:
        model_.audioTests().stopMicTest();
        break;
    case MicAction::request:
        if (services_.microphone)
            services_.microphone->request(this, [this] {
                readPermission();
                refresh();
            });
        break;
    case MicAction::openSettings: {
        const QUrl address(QLatin1String(microphoneSettings), QUrl::StrictMode);
        if (!address.isValid() || address.scheme().isEmpty() || !services_.desktop.openUrl)
            break;
        services_.desktop.openUrl(
            address, [checks = QPointer<AudioTestChecks>(this),
                      show = micUnopened_->arm(QString::fromUtf8(noSoundSettings))] {
                show();
                if (checks)
                    checks->level_->setVisible(checks->micUnopened_->isHidden());
            });
        break;
    }
    }
    refresh();
}

void AudioTestChecks::chooseOutput(int index)
{
    model_.audioDevices().switchOutputDevice(pickedValue(outputPicker_, index));
    // A refused switch publishes nothing; the picker shows what is in use either way.
    fillPicker(outputPicker_, model_.audioDevices().availableOutputDevices(),
               model_.audioDevices().selectedOutputDeviceUID());
}

void AudioTestChecks::answer(bool heard)
{
    heardTestSound_ = heard;
    refresh();
}

} // namespace quillmere
