#include "ui/live/StartRecordingSection.h"

#include "app/AppModel.h"
#include "app/AudioDevices.h"
#include "ui/design/LiveStyle.h"
#include "ui/design/QMButton.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSegmented.h"
#include "ui/design/QMText.h"
#include "ui/design/QMTheme.h"
#include "ui/live/DevicePicker.h"
#include "ui/live/LivePanelLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillmere {

using namespace LivePanelLogic;

namespace {

// A checkbox's label that wraps; clicking it toggles the box, as the box's own text would.
class CheckboxLabel : public QMText
{
public:
    CheckboxLabel(const QString& text, QCheckBox* box) : QMText(text), box_(box)
    {
        setFont(QMFont::system(12));
        setColorToken(QMColor::Token::text);
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            box_->isEnabled())
            box_->click();
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QCheckBox* box_;
};

} // namespace

StartRecordingSection::StartRecordingSection(AppModel& model,
                                             std::function<void(const QString&)> openWindow,
                                             std::function<void()> closePanel, QWidget* parent)
    : QWidget(parent), model_(model), openWindow_(std::move(openWindow)),
      closePanel_(std::move(closePanel)),
      micPicker_(new DevicePicker(QString::fromUtf8(Text::microphone), this)),
      outputPicker_(new DevicePicker(QString::fromUtf8(Text::audioOutput), this)),
      mode_(new QMSegmented(
          {QString::fromUtf8(Text::fullTranscript), QString::fromUtf8(Text::summaryOnly)}, this)),
      modeDescription_(LiveStyle::text(modeDescription(false), 11, QMColor::Token::textMuted)),
      consent_(new QCheckBox(this)),
      systemAudioNote_(
          LiveStyle::text(QString::fromUtf8(Text::systemAudioNote), 11, QMColor::Token::textMuted)),
      start_(new QMButton(QMButtonKind::primary, QString::fromUtf8(Text::startRecording), this)),
      blockText_(LiveStyle::text(QString(), 11, QMColor::Token::live))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // 1-2. Devices; the choice is used when the recording starts.
    micPicker_->setObjectName(QStringLiteral("devices.micPicker.preCall"));
    auto* testAudio = new QPushButton(QString::fromUtf8(Text::testAudio), micPicker_);
    testAudio->setObjectName(QStringLiteral("devices.testAudioLink"));
    testAudio->setFlat(true);
    testAudio->setCursor(Qt::PointingHandCursor);
    testAudio->setFont(QMFont::system(11));
    LiveStyle::followAppearance(testAudio, [testAudio] {
        testAudio->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                .arg(QMTheme::color(testAudio, QMColor::Token::accent).name(QColor::HexArgb)));
    });
    micPicker_->column()->addWidget(testAudio, 0, Qt::AlignLeft);
    connect(testAudio, &QPushButton::clicked, this, [this] {
        if (openWindow_)
            openWindow_(QStringLiteral("audio-test"));
    });
    outputPicker_->setObjectName(QStringLiteral("devices.outputPicker"));
    column->addWidget(micPicker_);
    column->addWidget(outputPicker_);
    connect(micPicker_, &DevicePicker::chosen, &model_.audioDevices(),
            &AudioDevices::setSelectedInputDeviceUID);
    connect(outputPicker_, &DevicePicker::chosen, &model_.audioDevices(),
            &AudioDevices::setSelectedOutputDeviceUID);
    connect(&model_.audioDevices(), &AudioDevices::selectedOutputDeviceUIDChanged, this,
            &StartRecordingSection::onOutputSelectionChanged);

    // 3-4. Recording mode.
    mode_->setObjectName(QStringLiteral("startSection.mode"));
    mode_->segment(0)->setObjectName(QStringLiteral("startSection.modeFull"));
    mode_->segment(1)->setObjectName(QStringLiteral("startSection.modeSummaryOnly"));
    connect(mode_, &QMSegmented::activated, this,
            [this](int index) { model_.setSummaryOnlyMode(index == 1); });
    column->addWidget(mode_);
    modeDescription_->setObjectName(QStringLiteral("startSection.modeDescription"));
    column->addWidget(modeDescription_);

    // 5. Consent guidance, with the suggested wording folded away.
    auto* guidance = new QVBoxLayout;
    guidance->setSpacing(4);
    guidance->addWidget(LiveStyle::text(QString::fromUtf8(Text::beforeYouRecord), 13,
                                        QMColor::Token::text, true, QFont::DemiBold));
    guidance->addWidget(LiveStyle::text(QString::fromUtf8(Text::consentGuidance), 11,
                                        QMColor::Token::textSecondary));
    wordingHeader_ =
        new QMDisclosureButton(LiveStyle::text(QString::fromUtf8(Text::suggestedWording), 11,
                                               QMColor::Token::textMuted, false),
                               9, QMColor::Token::textMuted, this);
    wordingHeader_->setObjectName(QStringLiteral("startSection.suggestedWordingHeader"));
    guidance->addWidget(wordingHeader_);
    auto* request = new QLabel(QString::fromUtf8(Text::suggestedRequest), this);
    request->setObjectName(QStringLiteral("startSection.suggestedWording"));
    request->setTextFormat(Qt::PlainText);
    request->setWordWrap(true);
    request->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont italic = QMFont::system(11);
    italic.setItalic(true);
    request->setFont(italic);
    LiveStyle::setTextColor(request, QMColor::Token::textMuted);
    request->setContentsMargins(0, 2, 0, 0);
    wording_ = request;
    wording_->hide();
    guidance->addWidget(wording_);
    connect(wordingHeader_, &QAbstractButton::clicked, this, [this] {
        wordingHeader_->setOpen(!wordingHeader_->isOpen());
        wording_->setVisible(wordingHeader_->isOpen());
    });
    column->addLayout(guidance);

    // 6. Consent checkbox with a label that wraps.
    consent_->setObjectName(QStringLiteral("startSection.consentCheck"));
    consent_->setAccessibleName(QString::fromUtf8(Text::consentLabel));
    auto* consentRow = new QHBoxLayout;
    consentRow->setSpacing(6);
    consentRow->addWidget(consent_, 0, Qt::AlignTop);
    auto* consentLabel = new CheckboxLabel(QString::fromUtf8(Text::consentLabel), consent_);
    consentLabel->setObjectName(QStringLiteral("startSection.consentLabel"));
    consentRow->addWidget(consentLabel, 1);
    column->addLayout(consentRow);
    connect(consent_, &QCheckBox::clicked, this,
            [this](bool checked) { model_.setConsentGiven(checked); });

    // 7-10.
    systemAudioNote_->setObjectName(QStringLiteral("startSection.systemAudioNote"));
    column->addWidget(systemAudioNote_);
    start_->setObjectName(QStringLiteral("startSection.startButton"));
    start_->setFullWidth(true);
    connect(start_, &QPushButton::clicked, this, [this] { model_.startRecording(); });
    column->addWidget(start_);
    blockText_->setObjectName(QStringLiteral("startSection.blockText"));
    column->addWidget(blockText_);
    auto* cancel = new QMButton(QMButtonKind::link, QString::fromUtf8(Text::cancel), this);
    cancel->setObjectName(QStringLiteral("startSection.cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (closePanel_)
            closePanel_();
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    // Escape is "Cancel" while this section shows, that is before the recording starts.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("startSection.escape"));
    connect(escape, &QShortcut::activated, this, [this, cancel] {
        if (isVisible() && cancel->isEnabled())
            cancel->click();
    });

    refresh();
}

void StartRecordingSection::refresh()
{
    micPicker_->setEntries(pickerEntries(model_.audioDevices().availableInputDevices()),
                           model_.audioDevices().selectedInputDeviceUID());
    micPicker_->setVisible(!model_.audioDevices().availableInputDevices().isEmpty());
    outputPicker_->setEntries(pickerEntries(model_.audioDevices().availableOutputDevices()),
                              model_.audioDevices().selectedOutputDeviceUID());
    outputPicker_->setVisible(!model_.audioDevices().availableOutputDevices().isEmpty());

    mode_->setCurrentIndex(model_.summaryOnlyMode() ? 1 : 0);
    modeDescription_->setText(modeDescription(model_.summaryOnlyMode()));
    if (consent_->isChecked() != model_.consentGiven())
        consent_->setChecked(model_.consentGiven());
    systemAudioNote_->setVisible(!model_.callAudioConfirmed());

    const StartButtonState button =
        startButtonState(model_.consentGiven(), model_.isCaptureStarting(),
                         model_.updateRequiredBlock(), model_.updatedTermsPending());
    start_->setText(button.label);
    start_->setEnabled(button.enabled);
    const std::optional<QString> block =
        blockText(model_.updateRequiredBlock(), model_.updatedTermsPending());
    blockText_->setText(block.value_or(QString()));
    blockText_->setVisible(block.has_value());
}

void StartRecordingSection::onOutputSelectionChanged()
{
    if (!outputPicker_->isVisible())
        return;
    outputPicker_->setEntries(pickerEntries(model_.audioDevices().availableOutputDevices()),
                              model_.audioDevices().selectedOutputDeviceUID());
    model_.audioDevices().switchOutputDevice(model_.audioDevices().selectedOutputDeviceUID());
}

} // namespace quillmere
