#include "transcription/LiveTranscriber.h"
#include "platform/PlainText.h"

#include "audio/StreamResampler.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

constexpr double targetRate = 16000.0;
constexpr auto chunkLength = 3500ms;
constexpr auto pauseLength = 1500ms;
constexpr auto buffersStopped = 500ms;
constexpr qsizetype promptWords = 40;

QStringList wordsOf(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

void putU16(QByteArray& bytes, quint16 value)
{
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

void putU32(QByteArray& bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xff));
}

} // namespace

LiveTranscriber::LiveTranscriber(LiveWhisperClient* client, LiveWhisperServer* server,
                                 QObject* parent)
    : QObject(parent), client_(client), server_(server)
{}

LiveTranscriber::~LiveTranscriber() = default;

QByteArray LiveTranscriber::wav(const std::vector<int16_t>& samples)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray bytes;
    bytes.reserve(44 + qsizetype(dataBytes));
    bytes.append("RIFF");
    putU32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ");
    putU32(bytes, 16);
    putU16(bytes, 1);
    putU16(bytes, 1);
    putU32(bytes, 16000);
    putU32(bytes, 32000);
    putU16(bytes, 2);
    putU16(bytes, 16);
    bytes.append("data");
    putU32(bytes, dataBytes);
    // One copy of the whole block: a chunk closes on the main thread during a call.
    const qsizetype header = bytes.size();
    bytes.resize(header + qsizetype(dataBytes));
    qToLittleEndian<qint16>(samples.data(), qsizetype(samples.size()), bytes.data() + header);
    return bytes;
}

void LiveTranscriber::ingest(const PcmBuffer& buffer, bool isActive)
{
    const auto now = now_();
    lastBufferAt_ = now;
    startWatchdogIfNeeded();
    if (isActive) {
        lastActivityAt_ = now;
        chunkHadActivity_ = true;
        // Speech that resumes keeps the utterance open.
        finishWhenDone_ = false;
    } else {
        finishIfPaused();
    }
    if (!chunkStartedAt_)
        chunkStartedAt_ = now;
    append(buffer);
    if (now_() - *chunkStartedAt_ >= chunkLength)
        closeChunk();
}

void LiveTranscriber::append(const PcmBuffer& buffer)
{
    if (!(buffer.sampleRate > 0))
        return;
    if (!converterInputRate_ || *converterInputRate_ != buffer.sampleRate) {
        converterInputRate_ = buffer.sampleRate;
        converter_.reset();
        try {
            converter_ = std::make_unique<StreamResampler>(buffer.sampleRate, targetRate);
        } catch (const std::exception&) {
            // Without a converter the buffers of this format are dropped.
        }
    }
    if (!converter_)
        return;
    const size_t frames = size_t(buffer.samples.size());
    const size_t capacity = size_t(targetRate / buffer.sampleRate * double(frames)) + 64;
    std::vector<float> converted(capacity);
    size_t produced = 0;
    try {
        produced =
            converter_->process(buffer.samples.constData(), frames, converted.data(), capacity);
    } catch (const std::exception&) {
        return;
    }
    // No exact reserve here: buffers that arrive in a burst (a busy main thread catching up)
    // all land in one chunk, and growing it by exactly one buffer each time would copy the
    // whole chunk per buffer.
    for (size_t i = 0; i < produced; ++i) {
        const float clamped = std::clamp(converted[i], -1.0f, 1.0f);
        chunkSamples_.push_back(int16_t(std::lrint(clamped * 32767.0f)));
    }
}

void LiveTranscriber::closeChunk()
{
    std::vector<int16_t> samples;
    samples.swap(chunkSamples_);
    const bool hadActivity = chunkHadActivity_;
    chunkStartedAt_.reset();
    chunkHadActivity_ = false;
    // Silence costs the server nothing: it is never sent.
    if (!hadActivity || samples.empty())
        return;
    queue_.append(wav(samples));
    processNextIfIdle();
}

void LiveTranscriber::processNextIfIdle()
{
    if (processing_ || queue_.isEmpty())
        return;
    processing_ = true;
    QByteArray chunk = queue_.takeFirst();
    QString language;
    bool wantLanguages = false;
    if (!server_->multilingual()) {
        language = QStringLiteral("en");
    } else if (language_) {
        language = *language_;
    } else {
        language = languageLock_.provisional(CallLanguages::selected());
        wantLanguages = true;
    }
    send(std::move(chunk), promptContext_, language, wantLanguages, generation_);
}

QCoro::Task<> LiveTranscriber::send(QByteArray wav, QString prompt, QString language,
                                    bool wantLanguages, qint64 generation)
{
    QPointer<LiveTranscriber> self(this);
    auto transcribing = client_->transcribe(std::move(wav), std::move(prompt), std::move(language),
                                            wantLanguages, server_->ready());
    const LiveWhisperClient::Result result = co_await std::move(transcribing);
    if (!self || generation != generation_)
        co_return;

    if (wantLanguages && !result.languages.isEmpty()) {
        const int words = int(wordsOf(result.text).size());
        if (const auto kept =
                languageLock_.add(result.languages, words, CallLanguages::selected())) {
            language_ = *kept;
            Q_EMIT languageKept(*kept);
            if (!self || generation != generation_)
                co_return; // a listener reset or destroyed the transcriber
        }
    }
    if (!result.text.isEmpty()) {
        if (!utteranceBuffer_.isEmpty())
            utteranceBuffer_ += u' ';
        utteranceBuffer_ += result.text;
        const QStringList words = wordsOf(utteranceBuffer_);
        promptContext_ = words.mid(std::max<qsizetype>(0, words.size() - promptWords)).join(u' ');
    }
    processing_ = false;
    processNextIfIdle();
    if (finishWhenDone_ && !processing_ && queue_.isEmpty()) {
        finishWhenDone_ = false;
        completeUtterance();
    }
}

void LiveTranscriber::finishIfPaused()
{
    if (!lastActivityAt_)
        return;
    const bool pending =
        !utteranceBuffer_.isEmpty() || processing_ || !queue_.isEmpty() || chunkHadActivity_;
    if (now_() - *lastActivityAt_ < pauseLength || !pending)
        return;
    // The last words go out early, in a chunk shorter than 3.5 s.
    if (chunkHadActivity_)
        closeChunk();
    finishWhenDone_ = true;
    if (!processing_ && queue_.isEmpty()) {
        finishWhenDone_ = false;
        completeUtterance();
    }
}

void LiveTranscriber::completeUtterance()
{
    const QString text = PlainText::trimmedSpacesAndTabs(utteranceBuffer_);
    utteranceBuffer_.clear();
    promptContext_.clear();
    lastActivityAt_.reset();
    if (!text.isEmpty())
        Q_EMIT utteranceComplete(text);
}

void LiveTranscriber::startWatchdogIfNeeded()
{
    if (watchdog_)
        return;
    // Completes the utterance when buffers stop arriving altogether (a pause, the stop, a
    // silent device). A child timer stops with its transcriber; reset() replaces it.
    watchdog_ = new QTimer(this);
    watchdog_->setInterval(watchdogInterval_);
    connect(watchdog_, &QTimer::timeout, this, [this] {
        if (lastBufferAt_ && now_() - *lastBufferAt_ >= buffersStopped)
            finishIfPaused();
    });
    watchdog_->start();
}

void LiveTranscriber::reset()
{
    ++generation_;
    if (watchdog_) {
        // reset() may run inside a callback the watchdog itself started.
        watchdog_->stop();
        watchdog_->deleteLater();
        watchdog_ = nullptr;
    }
    lastBufferAt_.reset();
    finishWhenDone_ = false;
    converter_.reset();
    converterInputRate_.reset();
    chunkSamples_.clear();
    chunkStartedAt_.reset();
    chunkHadActivity_ = false;
    utteranceBuffer_.clear();
    promptContext_.clear();
    lastActivityAt_.reset();
    queue_.clear();
    processing_ = false;
    languageLock_ = CallLanguages::Lock();
    language_.reset();
}

} // namespace quillmere
