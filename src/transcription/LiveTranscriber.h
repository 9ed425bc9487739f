#pragma once

#include "audio/PcmBuffer.h"
#include "records/CallLanguages.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace quillmere {

class LiveWhisperClient;
class LiveWhisperServer;
class StreamResampler;

// Turns one live audio stream into finished utterances during a call: 16 kHz chunks of about
// 3.5 s, only those with activity sent to whisper-server, texts strung together and reported
// once the speaker has been quiet for 1.5 s. Lives on the main thread.
class LiveTranscriber : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    LiveTranscriber(LiveWhisperClient* client, LiveWhisperServer* server,
                    QObject* parent = nullptr);
    ~LiveTranscriber() override;

    // One captured buffer, in capture order.
    void ingest(const PcmBuffer& buffer, bool isActive);
    // Forgets the previous call; a request still in flight finishes, but its text is dropped.
    void reset();

    // The call's language once the lock has kept one.
    const std::optional<QString>& language() const { return language_; }

    // The live chunk: a 44-byte WAVE header and 16 kHz mono 16-bit little-endian samples.
    static QByteArray wav(const std::vector<int16_t>& samples);

    // For tests: the clock behind the 3.5 s, 1.5 s and 0.5 s rules, and the watchdog's period.
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
    void setWatchdogInterval(std::chrono::milliseconds interval) { watchdogInterval_ = interval; }

Q_SIGNALS:
    // Each finished utterance of the stream, never empty.
    void utteranceComplete(const QString& text);
    // The language lock kept a language for this stream; language() now returns it.
    void languageKept(const QString& code);

private:
    void append(const PcmBuffer& buffer);
    void closeChunk();
    void processNextIfIdle();
    QCoro::Task<> send(QByteArray wav, QString prompt, QString language, bool wantLanguages,
                       qint64 generation);
    void finishIfPaused();
    void completeUtterance();
    void startWatchdogIfNeeded();

    std::optional<QString> language_;
    CallLanguages::Lock languageLock_;
    LiveWhisperClient* client_;
    LiveWhisperServer* server_;
    std::unique_ptr<StreamResampler> converter_;
    std::optional<double> converterInputRate_;
    std::vector<int16_t> chunkSamples_;
    std::optional<Clock::time_point> chunkStartedAt_;
    bool chunkHadActivity_ = false;
    QString utteranceBuffer_;
    QString promptContext_;
    std::optional<Clock::time_point> lastActivityAt_;
    QList<QByteArray> queue_;
    bool processing_ = false;
    qint64 generation_ = 0;
    std::optional<Clock::time_point> lastBufferAt_;
    QTimer* watchdog_ = nullptr;
    bool finishWhenDone_ = false;

    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    std::chrono::milliseconds watchdogInterval_{250};
};

} // namespace quillmere
